// Downloading the package and checking its minisign signature: signatures made by minisign
// itself, with the committed development key or a fresh one, against the configured public key.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/command_table.h"
#include "core/embedded.h"
#include "core/updater_config.h"
#include "update/http_get.h"
#include "update_fixture.h"

namespace vo::testing {
namespace {

class UpdateDownload : public UpdateFixture {
protected:
    PublicKey public_key() const { return parse_public_key(to_base64(read_text(kDevPublicKey))).value(); }
    // Files the updater left beside the bundle.
    std::vector<std::string> beside_bundle() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(bundle().parent_path()))
            if (e.path().filename() != ".local" && e.path() != bundle()) names.push_back(e.path().filename().string());
        return names;
    }
    // The signature file with one of its four lines replaced, as Base64.
    std::string with_line(const std::string& signature_b64, size_t index, const std::string& line) {
        std::string file = from_base64(signature_b64).value();
        std::vector<std::string> lines;
        for (size_t at = 0; at < file.size();) {
            size_t nl = file.find('\n', at);
            lines.push_back(file.substr(at, nl - at));
            at = nl + 1;
        }
        lines.at(index) = line;
        std::string out;
        for (auto& l : lines) out += l + "\n";
        return to_base64(out);
    }
    const std::string package_ = std::string(300000, 'p') + "the end";
};

TEST_F(UpdateDownload, SignatureCases) {
    const PublicKey key = public_key();
    const std::string good_ed = to_base64(minisign_signature(package_, "c", kDevMinisignKey, true));
    const std::string good_prehashed = sign(package_);

    TempDir other_dir;
    const auto other = generate_minisign_key(other_dir.path());
    const std::string by_other = to_base64(minisign_signature(package_, "c", other.secret));
    // The signature line: "ED", the key id, the signature.
    auto sig_line_of = [&](const std::string& signature_b64) {
        std::string file = from_base64(signature_b64).value();
        size_t start = file.find('\n') + 1;
        return from_base64(file.substr(start, file.find('\n', start) - start)).value();
    };
    std::string wrong_id = sig_line_of(good_prehashed);
    wrong_id[2] ^= 1;  // the key id of the signature line, signature kept
    std::string forged_id = sig_line_of(by_other);  // a forger who copies our key id
    forged_id.replace(2, 8, sig_line_of(good_prehashed).substr(2, 8));
    const std::string sig_line = to_base64(sig_line_of(good_prehashed));

    struct Case {
        const char* name;
        std::string bytes;
        std::string signature;
        bool ok;
    };
    const Case cases[] = {
        {"good Ed", package_, good_ed, true},
        {"good ED (prehashed)", package_, good_prehashed, true},
        {"tampered package, Ed", package_ + "x", good_ed, false},
        {"tampered package, ED", "x" + package_.substr(1), good_prehashed, false},
        {"another key", package_, by_other, false},
        {"another key with our key id", package_, with_line(by_other, 1, to_base64(forged_id)), false},
        {"wrong key id", package_, with_line(good_prehashed, 1, to_base64(wrong_id)), false},
        {"tampered trusted comment", package_, with_line(good_prehashed, 2, "trusted comment: morvessin 9.9.9 linux-x86_64"),
         false},
        {"unknown algorithm", package_, [&] {
             std::string b = from_base64(sig_line).value();
             b[1] = 'X';
             return with_line(good_prehashed, 1, to_base64(b));
         }(), false},
        {"garbage Base64", package_, "!!not base64!!", false},
        {"Base64 of garbage", package_, to_base64("hello\nworld\n"), false},
        {"empty", package_, "", false},
    };
    TempDir files;
    for (const auto& c : cases) {
        auto r = verify_signature(c.bytes, c.signature, key);
        EXPECT_EQ(r.ok(), c.ok) << c.name << (r ? "" : ": " + r.error());
        // Read from a file piece by piece, only the prehashed form passes.
        write_text(files.path() / "package", c.bytes);
        auto f = verify_file_signature(files.path() / "package", c.signature, key);
        EXPECT_EQ(f.ok(), c.ok && c.signature != good_ed) << c.name << (f ? "" : ": " + f.error());
    }
    EXPECT_EQ(verify_signature(package_, good_prehashed, key).value(), comment_for("0.1.44"));
    write_text(files.path() / "empty", "");
    EXPECT_EQ(verify_file_signature(files.path() / "empty", sign("", "0.1.45"), key).value(), comment_for("0.1.45"));
}

TEST_F(UpdateDownload, ReturnsTheVerifiedPackageAndReportsItsChunks) {
    route("/pkg", TlsPeer::reply(200, package_, "application/octet-stream"));
    route("/pkg-unannounced", TlsPeer::reply(200, package_, "application/octet-stream", false));
    auto u = updater();
    ASSERT_TRUE(u);
    for (bool announced : {true, false}) {
        uint64_t total = 0;
        int chunks = 0;
        std::vector<std::optional<uint64_t>> lengths;
        UpdateOffer offer{"0.1.44", peer_.origin() + (announced ? "/pkg" : "/pkg-unannounced"), sign(package_)};
        auto file = u->download(offer, kLimit, [&](uint64_t downloaded, std::optional<uint64_t> length) {
            EXPECT_GE(downloaded, total);
            total = downloaded;
            ++chunks;
            lengths.push_back(length);
        });
        ASSERT_TRUE(file) << file.error();
        // Streamed to a file beside the bundle, which goes with the package.
        EXPECT_EQ(file->path().parent_path(), bundle().parent_path());
        EXPECT_EQ(read_text(file->path()), package_);
        {
            PackageFile gone = std::move(*file);
        }
        EXPECT_TRUE(beside_bundle().empty());
        EXPECT_EQ(total, package_.size());
        EXPECT_GT(chunks, 1);
        for (auto l : lengths) EXPECT_EQ(l, announced ? std::optional<uint64_t>(package_.size()) : std::nullopt);
    }
    auto requests = peer_.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests[0].find("\r\nAccept: application/octet-stream\r\n"), std::string::npos) << requests[0];
}

TEST_F(UpdateDownload, FailsOnABadSignatureOrStatus) {
    route("/pkg", TlsPeer::reply(200, package_, "application/octet-stream"));
    route("/gone", TlsPeer::reply(404, "not here", "text/plain"));
    auto u = updater();
    auto ignore = [](uint64_t, std::optional<uint64_t>) {};
    EXPECT_FALSE(u->download({"0.1.44", peer_.origin() + "/pkg", sign(package_ + "!")}, kLimit, ignore));
    EXPECT_FALSE(u->download({"0.1.44", "http://app.morvessin.localhost:" + std::to_string(peer_.port()) + "/pkg",
                              sign(package_)},
                             kLimit, ignore));
    // An error page is no package: none of it reaches the progress.
    int chunks = 0;
    EXPECT_FALSE(u->download({"0.1.44", peer_.origin() + "/gone", sign("not here")}, kLimit,
                             [&](uint64_t, std::optional<uint64_t>) { ++chunks; }));
    EXPECT_EQ(chunks, 0);
    EXPECT_TRUE(beside_bundle().empty());
}

// A cancel flag set while the center sends nothing (the update page gone) ends the download then,
// not at the end of its time limit; set before the download, no package is kept either way.
TEST_F(UpdateDownload, ACancelEndsTheDownloadAtOnceEvenWhileNothingArrives) {
    answer_nothing();  // the package request is never answered
    auto u = updater();
    ASSERT_TRUE(u);
    auto ignore = [](uint64_t, std::optional<uint64_t>) {};
    const UpdateOffer offer{"0.1.44", peer_.origin() + "/pkg", sign(package_)};
    for (bool set_before : {true, false}) {
        SCOPED_TRACE(set_before ? "set before" : "set while waiting");
        std::atomic<bool> cancel{set_before};
        const size_t asked_before = peer_.requests().size();
        std::thread page_dies([&] {
            if (set_before) return;
            while (peer_.requests().size() == asked_before) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            cancel.store(true);
        });
        // A limit far beyond the wait above: only the cancel can end this download early.
        auto file = u->download(offer, std::chrono::seconds(120), ignore, &cancel);
        page_dies.join();
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), "download: cancelled");
        EXPECT_TRUE(beside_bundle().empty());
    }
}

// The body reaches a sink in gathered pieces: all of it, in order, none larger than the promised
// size, the last part handed over once the transfer ends; a refusal, the last one included, is
// the request's error.
TEST_F(UpdateDownload, TheSinkGetsTheWholeBodyInOrderOrTheRequestFails) {
    constexpr size_t kPiece = 256 * 1024;
    auto body_of = [](size_t size) {
        std::string b(size, '\0');
        uint32_t x = 2463534242u;  // xorshift: a block out of place would not match
        for (auto& c : b) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            c = static_cast<char>(x);
        }
        return b;
    };
    const TlsTrust trust{true, "morvessin.localhost", config_.dev_cert_pem};
    struct Case {
        size_t size;
        bool announced;
    };
    const Case cases[] = {{0, true},          {1, true},          {kPiece - 1, true},         {kPiece, true},
                          {kPiece + 1, true}, {3 * kPiece, false}, {3 * kPiece + 12345, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.announced ? " announced" : " unannounced"));
        const std::string body = body_of(c.size);
        const std::string path = "/body-" + std::to_string(c.size);
        route(path, TlsPeer::reply(200, body, "application/octet-stream", c.announced));
        std::string kept;
        size_t largest = 0;
        uint64_t reported = 0;
        HttpGet request{peer_.origin() + path, "application/octet-stream", std::chrono::seconds(15), 1ull << 30,
                        [&](uint64_t n, std::optional<uint64_t>) { reported += n; }, nullptr};
        request.sink = [&](std::string_view piece) {
            kept.append(piece);
            largest = std::max(largest, piece.size());
            return true;
        };
        auto reply = http_get(request, trust);
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(reply->status, 200);
        EXPECT_TRUE(reply->body.empty());
        EXPECT_TRUE(kept == body) << "kept " << kept.size() << " bytes";
        EXPECT_LE(largest, kPiece);
        EXPECT_EQ(reported, c.size);

        // Refused at the first piece, and at the last, which may be handed over only at the end.
        for (bool first : {true, false}) {
            if (c.size == 0) break;
            size_t handed = 0;
            request.sink = [&](std::string_view piece) {
                handed += piece.size();
                return !(first || handed == body.size());
            };
            auto refused = http_get(request, trust);
            ASSERT_FALSE(refused) << (first ? "first" : "last");
            EXPECT_EQ(refused.error(), "cannot keep the reply");
        }
    }
}

// A genuine package signed for one release cannot pass for another: an old one replayed as a
// newer version, or one made for another system.
TEST_F(UpdateDownload, TheSignedCommentMustNameThisRelease) {
    route("/pkg", TlsPeer::reply(200, package_, "application/octet-stream"));
    auto u = updater();
    const std::string arch = target_.arch_name();
    struct Case {
        const char* name;
        std::string comment;
        bool ok;
    };
    const Case cases[] = {
        {"this release", "morvessin 0.1.44 linux-" + arch, true},
        {"an older release replayed", "morvessin 0.1.42 linux-" + arch, false},
        {"the running release replayed", "morvessin 0.1.43 linux-" + arch, false},
        {"another target", "morvessin 0.1.44 darwin-" + arch, false},
        {"another arch", "morvessin 0.1.44 linux-aarch64", false},
        {"another product", "other 0.1.44 linux-" + arch, false},
        {"the version with more after it", "morvessin 0.1.44 linux-" + arch + " extra", false},
        {"minisign's own comment", "timestamp:1700000000\tfile:morvessin.tar.gz", false},
    };
    for (const auto& c : cases) {
        UpdateOffer offer{"0.1.44", peer_.origin() + "/pkg", to_base64(minisign_signature(package_, c.comment))};
        auto r = u->download(offer, kLimit, [](uint64_t, std::optional<uint64_t>) {});
        EXPECT_EQ(r.ok(), c.ok) << c.name << (r ? "" : ": " + r.error());
    }
    EXPECT_TRUE(beside_bundle().empty());
}

TEST(UpdaterConfig, ParsedAndCheckedAtStart) {
    std::string key = read_text(VO_SOURCE_DIR "/dev/update-key/dev-public.key");
    std::string key_b64 = to_base64(key);
    auto config_json = [](const std::string& manifest, const std::string& pubkey) {
        return nlohmann::json{{"manifest", manifest}, {"pubkey", pubkey}}.dump();
    };
    auto c = parse_updater_config(config_json("{origin}/update/{{target}}/{{arch}}/{{current_version}}", key_b64),
                                  "https://app.example.test");
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->manifest_url, "https://app.example.test/update/{{target}}/{{arch}}/{{current_version}}");

    std::string key_line = key.substr(key.find('\n') + 1);
    std::string no_comment = key_line, extra_line = key + "untrusted comment: more\n";
    std::string short_line = key.substr(0, key.size() - 2) + "\n";  // a key line of 55 characters
    std::string not_ed = key;
    not_ed[key.find('\n') + 1 + 1] ^= 1;  // a character of the key line's "Ed" tag
    for (const auto& bad : {config_json("{origin}/u", key_b64.substr(4)), config_json("{origin}/u", ""),
                            config_json("{origin}/u", to_base64(no_comment)),
                            config_json("{origin}/u", to_base64(extra_line)),
                            config_json("{origin}/u", to_base64(short_line)),
                            config_json("{origin}/u", to_base64(not_ed)), config_json("http://x/u", key_b64),
                            config_json("", key_b64), std::string("[1]"), std::string("not json")})
        EXPECT_FALSE(parse_updater_config(bad, "https://app.example.test")) << bad;
}

// Made with minisign 0.11 itself (-S, and -S -l for the legacy form), whose public-key comment
// line is 55 characters long.
TEST(UpdateSignature, VerifiesSignaturesMadeByMinisign) {
    const std::string message = "morvessin update test vector\n";
    auto key = parse_public_key(
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRjk1RDEwRDg2OTA2M0NEQQpSV1RhUEFacDJCQmQrZnZBcTgzMHhCTEZTZ"
        "UdlODEwUDI5S1JIaUlZTG9LUU01RlE3cERRY01EMQo=");
    ASSERT_TRUE(key) << key.error();
    const std::string prehashed =
        "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVUYVBBWnAyQkJkK1liamxNOE9lK0ZuRzFWNEJ3"
        "Yk9lNTlId2VWa1BoUWR0eExiN0RYSmpxK0RUT2JSOXFwYzRaWG5oK0F3ZUlrdTBKTjM5MUMvbzlVeHhNcmxZSnpCdHcwPQp0cnVzdGVkIGNvbW1l"
        "bnQ6IHRydXN0ZWQgdmVjdG9yCk94eHJndlkwNGcyNE5ISjBncjhBVEdhRWtSUGJPL3FyMENiSFlSZnJBYkpmZ0xFcDZDSlQyRzFBZWZ1WUVHMnNX"
        "S0sxMFpobVlmaElNbm1qOStScUFBPT0K";
    const std::string legacy =
        "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUldUYVBBWnAyQkJkK1FiczF2UkdSWURKL2ZiOUll"
        "T1VOQmlsWkFwTzlodXd5SlhaRTYwNjZBMXN2NktQM1hHeXBjbjg3czZZQ0ZPTndpQzBEVUJFYjZrelQ4cFdONGFIL1FJPQp0cnVzdGVkIGNvbW1l"
        "bnQ6IGxlZ2FjeSB2ZWN0b3IKVnBybk1OZXFNTWJsSHJzWGVzbFZVVE1UdTl2elhsRUducXZnQitFMEVGTm5ycEU3ZTd4aEFyb0RHZHMwZytWbWx5"
        "QWpCTkxBejFpZzZDeTg0dWNuRFE9PQo=";
    for (const auto& sig : {prehashed, legacy}) {
        auto ok = verify_signature(message, sig, *key);
        EXPECT_TRUE(ok) << ok.error();
        EXPECT_FALSE(verify_signature(message + " ", sig, *key));
    }
}

TEST(UpdaterConfig, CommittedDevelopmentKeyMatchesTheConfiguredPublicKey) {
    auto config = load_embedded_config(command_names());
    ASSERT_TRUE(config) << config.error();
    auto file = nlohmann::json::parse(read_text(VO_SOURCE_DIR "/config/updater.json"));
    EXPECT_EQ(file["pubkey"], to_base64(read_text(kDevPublicKey)));
    // The secret key's own public half, as minisign recreates it, is the configured one.
    TempDir dir;
    ASSERT_TRUE(run_tool({"minisign", "-R", "-s", kDevMinisignKey.string(), "-p", (dir.path() / "p.pub").string()}));
    auto recreated = parse_public_key(to_base64(read_text(dir.path() / "p.pub")));
    auto key = parse_public_key(file["pubkey"].get<std::string>());
    ASSERT_TRUE(recreated && key);
    EXPECT_EQ(recreated->key, key->key);
    EXPECT_EQ(recreated->key_id, key->key_id);
    std::string package = "a package";
    EXPECT_TRUE(verify_signature(package, to_base64(minisign_signature(package, "t")), *key));
}

}  // namespace
}  // namespace vo::testing
