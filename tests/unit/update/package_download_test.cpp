// The package download over a link that breaks: a real HTTPS server that cuts replies short,
// answers ranges or not, and changes the package under the client; the clock is the fake one, so
// the waits between tries take no time and can be counted. And the room on the disk, checked
// before anything is fetched.
#include "update/package_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "package_server.h"
#include "update_fixture.h"

namespace vo::testing {
namespace {

using namespace std::chrono_literals;

// Bytes that show a block out of place.
std::string package_bytes(size_t size, uint32_t seed) {
    std::string b(size, '\0');
    uint32_t x = seed;
    for (auto& c : b) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    return b;
}

class PackageDownloadTest : public UpdateFixture {
protected:
    PackageDownloadTest() {
        server_.change([&](PackageServer::State& s) { s.package = package_; });
    }
    fs::path partial() const { return home() / ".bundle.download"; }
    fs::path validator_file() const { return home() / ".bundle.download.json"; }
    UpdateOffer offer(const std::string& bytes) const { return {"0.1.44", url(), sign(bytes)}; }
    std::string url() const { return package_peer_.origin() + "/pkg"; }
    // The Range headers of the package requests made since the first `since` ("" for none).
    std::vector<std::string> ranges_since(size_t since) {
        auto all = ranges();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(since, all.size())), all.end());
    }
    std::vector<std::string> ranges() {
        std::vector<std::string> out;
        for (const auto& r : package_peer_.requests()) {
            std::smatch m;
            out.push_back(std::regex_search(r, m, std::regex("\r\nRange: ([^\r]*)\r\n")) ? std::string(m[1]) : "");
        }
        return out;
    }
    // Downloads with the updater, keeping what progress said.
    Result<PackageFile> download(const UpdateOffer& o, std::optional<NoRoom>* no_room = nullptr) {
        auto u = updater();
        EXPECT_TRUE(u) << u.error();
        return u->download(
            o, std::chrono::seconds(600),
            [&](uint64_t downloaded, std::optional<uint64_t> total) { progress_.emplace_back(downloaded, total); },
            nullptr, no_room);
    }
    // Nothing the updater made is left beside the bundle.
    bool nothing_beside() const { return !fs::exists(partial()) && !fs::exists(validator_file()); }

    const std::string package_ = package_bytes(600000, 2463534242u);
    std::vector<std::pair<uint64_t, std::optional<uint64_t>>> progress_;
    PackageServer server_;
    TlsPeer package_peer_{[this](const std::string& request) { return server_.answer(request); }};
};

// The link breaks half-way: the rest is asked for with the first reply's validator, about one
// package crosses the link in all, the progress never goes back, and one wait of 2 s was spent.
TEST_F(PackageDownloadTest, ALinkCutHalfWayIsResumedWhereItStopped) {
    for (bool by_date : {false, true}) {
        SCOPED_TRACE(by_date ? "Last-Modified" : "ETag");
        server_.change([&](PackageServer::State& s) {
            s.last_modified_only = by_date;
            s.cuts = {0.5};
            s.served = 0;
        });
        const auto asked_before = ranges().size();
        const auto start = clock_.now_steady();
        progress_.clear();
        auto file = download(offer(package_));
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(read_text(file->path()), package_);
        EXPECT_LT(server_.served(), package_.size() * 16 / 10);
        EXPECT_EQ(ranges_since(asked_before), (std::vector<std::string>{"", "bytes=" + std::to_string(package_.size() / 2) + "-"}));
        const std::string if_range = package_peer_.requests().back();
        EXPECT_NE(if_range.find(by_date ? "\r\nIf-Range: Tue, 01 Dec 2026 10:00:00 GMT\r\n" : "\r\nIf-Range: \"v1\"\r\n"),
                  std::string::npos)
            << if_range;
        EXPECT_EQ(clock_.now_steady() - start, 2s);
        ASSERT_FALSE(progress_.empty());
        for (size_t i = 1; i < progress_.size(); ++i) EXPECT_GE(progress_[i].first, progress_[i - 1].first) << i;
        EXPECT_EQ(progress_.back(), (std::pair<uint64_t, std::optional<uint64_t>>{package_.size(), package_.size()}));
        EXPECT_FALSE(fs::exists(validator_file()));
    }
}

// The server no longer has the part's package, or will not give ranges: the download starts
// again from byte 0 and what is installed is the package the server has now, whole.
TEST_F(PackageDownloadTest, AChangedPackageOrAWholeReplyStartsAgainFromZero) {
    // As long as the first: only its tag tells it apart.
    const std::string other = package_bytes(600000, 12345u);
    struct Case {
        const char* name;
        std::function<void(PackageServer::State&)> after_cut;
        std::string expect;  // the package downloaded
        std::vector<std::string> ranges;
    };
    const std::string half = "bytes=" + std::to_string(package_.size() / 2) + "-";
    const Case cases[] = {
        {"a whole reply to a range request", [](PackageServer::State& s) { s.ignore_range = true; }, package_,
         {"", half}},
        {"a new package, If-Range honoured",
         [&](PackageServer::State& s) {
             s.package = other;
             s.etag = "\"v2\"";
         },
         other, {"", half}},
        // A server that answers the range from another file: its tag gives it away, and the whole
        // new package is asked for again.
        {"a new package, If-Range ignored",
         [&](PackageServer::State& s) {
             s.package = other;
             s.etag = "\"v2\"";
             s.ignore_if_range = true;
         },
         other, {"", half, ""}},
        {"a part as long as the new, shorter package (416)",
         [&](PackageServer::State& s) {
             s.package = package_.substr(0, package_.size() / 2);
             s.ignore_if_range = true;
         },
         package_.substr(0, package_.size() / 2), {"", half, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto asked_before = ranges().size();
        // The cut comes with the first reply; what follows it is what the server has then.
        server_.change([&](PackageServer::State& s) {
            s = PackageServer::State{};
            s.package = package_;
            s.cuts = {0.5};
            s.then = {c.after_cut};
        });
        auto file = download(offer(c.expect));
        ASSERT_TRUE(file) << file.error();
        EXPECT_TRUE(read_text(file->path()) == c.expect);
        EXPECT_EQ(ranges_since(asked_before), c.ranges);
    }
}

// A part left by an earlier start is resumed only while the server confirms its validator;
// anything else about it (another address, no validator, another package now) fetches it whole.
TEST_F(PackageDownloadTest, APartFromAnEarlierStartIsKeptOnlyWhileItsValidatorMatches) {
    const std::string half = package_.substr(0, package_.size() / 2);
    struct Case {
        const char* name;
        std::string kept;   // the validator file's content
        std::string etag;   // the server's tag now
        std::string range;  // the package request's Range
        uint64_t served;
    };
    auto kept = [&](const std::string& u, const std::string& v) {
        return nlohmann::json{{"url", u}, {"validator", v}, {"length", package_.size()}}.dump();
    };
    const Case cases[] = {
        {"same package", kept(url(), "\"v1\""), "\"v1\"", "bytes=" + std::to_string(half.size()) + "-",
         package_.size() - half.size()},
        {"the package changed since", kept(url(), "\"v1\""), "\"v9\"", "bytes=" + std::to_string(half.size()) + "-",
         package_.size()},
        {"another address", kept(url() + "?old", "\"v1\""), "\"v1\"", "", package_.size()},
        {"no validator kept", kept(url(), ""), "\"v1\"", "", package_.size()},
        {"no validator file", "", "\"v1\"", "", package_.size()},
        {"a validator file that is not JSON", "\"v1\"", "\"v1\"", "", package_.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(partial(), half);
        if (!c.kept.empty()) write_text(validator_file(), c.kept);
        server_.change([&](PackageServer::State& s) {
            s.etag = c.etag;
            s.served = 0;
        });
        const auto asked_before = ranges().size();
        progress_.clear();
        auto file = download(offer(package_));
        ASSERT_TRUE(file) << file.error();
        EXPECT_TRUE(read_text(file->path()) == package_);
        EXPECT_EQ(ranges_since(asked_before), std::vector<std::string>{c.range});
        EXPECT_EQ(server_.served(), c.served);
        // A resumed part shows at once as the share already there.
        if (c.served < package_.size()) {
            EXPECT_EQ(progress_.front(), (std::pair<uint64_t, std::optional<uint64_t>>{half.size(), package_.size()}));
        }
    }
}

// A link that keeps breaking: five tries, 2 + 4 + 8 + 16 s apart, then an error; the part is
// kept for the next start when it has a validator, and goes when it has none.
TEST_F(PackageDownloadTest, FiveTriesThenThePartWaitsForTheNextStart) {
    for (bool validator : {true, false}) {
        SCOPED_TRACE(validator ? "with a validator" : "without one");
        server_.change([&](PackageServer::State& s) {
            s.no_validator = !validator;
            s.cuts = {0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
        });
        const auto asked_before = ranges().size();
        const auto start = clock_.now_steady();
        auto file = download(offer(package_));
        ASSERT_FALSE(file);
        EXPECT_EQ(ranges().size() - asked_before, static_cast<size_t>(kDownloadTries));
        EXPECT_EQ(clock_.now_steady() - start, 30s);
        EXPECT_EQ(fs::exists(partial()), validator);
        EXPECT_EQ(fs::exists(validator_file()), validator);
        if (validator) {
            EXPECT_GT(fs::file_size(partial()), package_.size() / 3);
        }
        fs::remove(partial());
        fs::remove(validator_file());
    }
}

// Errors that no try changes end the download at once: no wait, no second request.
TEST_F(PackageDownloadTest, AnAnswerThatNoTryChangesIsNotTriedAgain) {
    const std::string smaller = package_.substr(0, 1000);
    struct Case {
        const char* name;
        UpdateOffer offer;
        std::string error;
    };
    UpdateOffer announced_smaller = offer(package_);
    announced_smaller.size = smaller.size();
    const Case cases[] = {
        {"a package bigger than the manifest announced", announced_smaller,
         "download: the package is 600000 bytes, not the 1000 announced"},
        {"a missing package", {"0.1.44", peer_.origin() + "/gone", sign(package_)}, "download: status 404"},
    };
    route("/gone", TlsPeer::reply(404, "", "text/plain"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = clock_.now_steady();
        auto file = download(c.offer);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), c.error);
        EXPECT_EQ(clock_.now_steady() - start, 0s);
        EXPECT_TRUE(nothing_beside());
    }
}

// The room is checked before the package is fetched: the package and the bundle it unpacks to
// must fit beside the bundle. Sizes the manifest gives are checked before any request; without
// them the package's announced length is, before a byte of it is kept.
TEST_F(PackageDownloadTest, NoRoomMeansNoDownload) {
    const uint64_t p = package_.size();
    struct Case {
        const char* name;
        std::optional<uint64_t> size, unpacked;
        uint64_t free;
        std::optional<uint64_t> needed;  // nothing: it fits
        int requests;
    };
    const Case cases[] = {
        {"both sizes announced, too little room", p, 5 * p, 5 * p, 6 * p, 0},
        {"both sizes announced, just enough", p, 5 * p, 6 * p, std::nullopt, 1},
        {"only the package's size: three times it unpacked", p, std::nullopt, 3 * p, 4 * p, 0},
        {"no sizes: the reply's length", std::nullopt, std::nullopt, 4 * p - 1, 4 * p, 1},
        {"no sizes, room enough", std::nullopt, std::nullopt, 4 * p, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        free_space_ = [&](const fs::path& folder) -> Result<uint64_t> {
            EXPECT_EQ(folder, home());
            return c.free;
        };
        UpdateOffer o = offer(package_);
        o.size = c.size;
        o.unpacked_size = c.unpacked;
        const auto asked_before = ranges().size();
        std::optional<NoRoom> no_room;
        progress_.clear();
        auto file = download(o, &no_room);
        EXPECT_EQ(static_cast<int>(ranges().size() - asked_before), c.requests);
        if (!c.needed) {
            ASSERT_TRUE(file) << file.error();
            EXPECT_FALSE(no_room);
            continue;
        }
        ASSERT_FALSE(file);
        ASSERT_TRUE(no_room);
        EXPECT_EQ(no_room->needed, *c.needed);
        EXPECT_EQ(no_room->available, c.free);
        EXPECT_NE(file.error().find("the update needs " + megabytes(*c.needed) + ", " + megabytes(c.free) + " free"),
                  std::string::npos)
            << file.error();
        EXPECT_TRUE(progress_.empty());
        EXPECT_TRUE(nothing_beside());
    }
}

// What a kept part already holds is not needed again.
TEST_F(PackageDownloadTest, AKeptPartCountsAsRoomAlreadyTaken) {
    const uint64_t p = package_.size();
    write_text(partial(), package_.substr(0, p / 2));
    write_text(validator_file(), nlohmann::json{{"url", url()}, {"validator", "\"v1\""}, {"length", p}}.dump());
    free_space_ = [&](const fs::path&) -> Result<uint64_t> { return p / 2 + p - 1; };
    UpdateOffer o = offer(package_);
    o.unpacked_size = p;
    std::optional<NoRoom> no_room;
    ASSERT_FALSE(download(o, &no_room));
    ASSERT_TRUE(no_room);
    EXPECT_EQ(no_room->needed, p - p / 2 + p);
    EXPECT_TRUE(package_peer_.requests().empty());
    EXPECT_EQ(fs::file_size(partial()), p / 2);  // kept for a start with more room

    free_space_ = [&](const fs::path&) -> Result<uint64_t> { return p - p / 2 + p; };
    auto file = download(o);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(ranges(), std::vector<std::string>{"bytes=" + std::to_string(p / 2) + "-"});
}

TEST(FreeSpace, NeededAndShown) {
    EXPECT_EQ(space_needed(100, std::nullopt, 0), 400u);
    EXPECT_EQ(space_needed(100, 250, 0), 350u);
    EXPECT_EQ(space_needed(100, 250, 40), 310u);
    EXPECT_EQ(space_needed(100, 250, 140), 250u);
    EXPECT_EQ(space_needed(UINT64_MAX / 2, std::nullopt, 0), UINT64_MAX);
    EXPECT_EQ(megabytes(5 * 1048576 + 104858), "5.1 MB");
    auto here = free_bytes_at(fs::temp_directory_path());
    ASSERT_TRUE(here) << here.error();
    EXPECT_GT(*here, 0u);
    EXPECT_FALSE(free_bytes_at("/no/such/folder"));
}

}  // namespace
}  // namespace vo::testing
