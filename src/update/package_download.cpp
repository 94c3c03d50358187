#include "update/package_download.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/fd_read.h"
#include "core/file_write.h"
#include "core/os_error.h"

namespace vo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits before the 2nd to 5th try.
constexpr std::chrono::seconds kWaits[kDownloadTries - 1] = {2s, 4s, 8s, 16s};
// A link that carries nothing for this long is as broken as one that closed.
constexpr std::chrono::seconds kStallLimit{30};
// A wait between tries looks at the cancel this often.
constexpr auto kCancelLook = 200ms;

// What the file beside the package says of it.
struct Kept {
    std::string url;
    std::string validator;
    std::optional<uint64_t> length;
};

std::optional<Kept> read_kept(const fs::path& file) {
    auto text = read_file(file);
    if (!text) return std::nullopt;
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_object() || !j.contains("url") || !j["url"].is_string() || !j.contains("validator") ||
        !j["validator"].is_string())
        return std::nullopt;
    Kept k{j["url"].get<std::string>(), j["validator"].get<std::string>(), std::nullopt};
    if (auto it = j.find("length"); it != j.end() && it->is_number_unsigned()) k.length = it->get<uint64_t>();
    return k;
}

void write_kept(const fs::path& file, const Kept& k) {
    nlohmann::ordered_json j{{"url", k.url}, {"validator", k.validator}};
    if (k.length) j["length"] = *k.length;
    (void)replace_file(file, j.dump(), 0600);  // without it the next start fetches the package whole
}

// What identifies this very package in If-Range: a strong entity tag, else its date. A weak tag
// may not be sent there, and without either a part cannot be resumed safely.
std::string validator_of(const HttpHead& head) {
    if (auto tag = head.header("etag"); tag && !tag->empty() && tag->rfind("W/", 0) != 0) return *tag;
    if (auto date = head.header("last-modified"); date && !date->empty()) return *date;
    return "";
}

std::optional<uint64_t> number(std::string_view text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    return n;
}

// "bytes 100-199/1000" (or ".../*"): the first byte and the whole length.
struct ContentRange {
    uint64_t first = 0;
    std::optional<uint64_t> total;
};
std::optional<ContentRange> content_range(const std::optional<std::string>& value) {
    if (!value || value->rfind("bytes ", 0) != 0) return std::nullopt;
    std::string_view v = std::string_view(*value).substr(6);
    size_t dash = v.find('-'), slash = v.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
    auto first = number(v.substr(0, dash));
    if (!first || !number(v.substr(dash + 1, slash - dash - 1))) return std::nullopt;
    ContentRange r{*first, std::nullopt};
    if (v.substr(slash + 1) != "*") {
        r.total = number(v.substr(slash + 1));
        if (!r.total) return std::nullopt;
    }
    return r;
}

// How one try ended.
enum class Ending {
    Whole,      // the package is in the file
    Again,      // the link broke or the server was busy: wait, then go on from where it stopped
    FromStart,  // the server has another package now: fetch it whole, at once
    Final,      // nothing another try could change
};

class Download {
public:
    Download(const PackageDownload& d, const TlsTrust& trust, std::optional<NoRoom>* no_room)
        : d_(d), trust_(trust), no_room_(no_room) {}

    Result<UniqueFd> run() {
        if (auto opened = open_file(); !opened) return err(opened.error());
        if (auto room = room_for_known_size(); !room) return give_up(room.error());
        const auto deadline = d_.clock->now_steady() + d_.limit;
        std::string last_error;
        bool wait = false;
        for (int attempt = 0; attempt < kDownloadTries; ++attempt) {
            if (attempt > 0 && wait) {
                auto pause = kWaits[attempt - 1];
                if (d_.clock->now_steady() + pause >= deadline) break;
                if (!pause_for(pause)) return give_up("cancelled");
            }
            if (cancelled()) return give_up("cancelled");
            auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - d_.clock->now_steady());
            if (left.count() <= 0) break;
            const Ending ending = try_once(left, last_error);
            if (ending == Ending::Whole) {
                std::error_code ec;
                fs::remove(d_.validator_file, ec);
                return std::move(fd_);
            }
            if (ending == Ending::Final) return give_up(last_error);
            if (ending == Ending::FromStart) start_over();
            wait = ending == Ending::Again;
        }
        return give_up(last_error.empty() ? "no reply within the time limit" : last_error);
    }

private:
    Status open_file() {
        fd_ = UniqueFd{::open(d_.file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)};
        if (!fd_) return err("cannot make a file beside the bundle: " + os_error_text(errno));
        struct stat st {};
        if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            return err(d_.file.string() + " is not a file of this user's");
        // One shell downloads at a time; a second one would write into the same file.
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) return err("another download of the package is under way");
        auto kept = read_kept(d_.validator_file);
        const auto on_disk = static_cast<uint64_t>(st.st_size);
        // A part from an earlier start goes on only for the same address, with a validator the
        // server can confirm, and while it is still a part.
        if (kept && kept->url == d_.url && !kept->validator.empty() && on_disk > 0 &&
            (!kept->length || on_disk < *kept->length) && (!d_.size || on_disk < *d_.size)) {
            offset_ = on_disk;
            validator_ = kept->validator;
            total_ = kept->length;
        } else {
            start_over();
        }
        return {};
    }

    // Known sizes are checked before the first request; an unknown one once the reply names it.
    Status room_for_known_size() {
        std::optional<uint64_t> package = d_.size ? d_.size : total_;
        if (!package) return {};
        return room_for(*package);
    }
    Status room_for(uint64_t package) {
        room_checked_ = true;
        const fs::path folder = d_.file.parent_path();
        auto free = d_.free_space(folder);
        if (!free) return {};  // unknown: the writes themselves will tell
        const uint64_t needed = space_needed(package, d_.unpacked_size, offset_);
        if (needed <= *free) return {};
        if (no_room_) *no_room_ = NoRoom{needed, *free};
        final_ = true;
        return err("not enough space in " + folder.string() + ": the update needs " + megabytes(needed) + ", " +
                   megabytes(*free) + " free");
    }

    bool cancelled() const { return d_.cancel && d_.cancel->load(); }

    bool pause_for(std::chrono::seconds pause) {
        for (std::chrono::nanoseconds slept{0}; slept < pause; slept += kCancelLook) {
            if (cancelled()) return false;
            d_.clock->sleep_for(kCancelLook);
        }
        return !cancelled();
    }

    void start_over() {
        offset_ = 0;
        validator_.clear();
        total_.reset();
        (void)::ftruncate(fd_.get(), 0);
        std::error_code ec;
        fs::remove(d_.validator_file, ec);
    }

    // Nothing worth keeping for the next start is removed; the error is returned.
    Result<UniqueFd> give_up(const std::string& why) {
        if (fd_ && (offset_ == 0 || validator_.empty())) {
            std::error_code ec;
            fs::remove(d_.file, ec);
            fs::remove(d_.validator_file, ec);
        }
        return err(why);
    }

    Ending try_once(std::chrono::seconds left, std::string& error) {
        const bool ranged = offset_ > 0 && !validator_.empty();
        if (!ranged && offset_ > 0) start_over();
        ::lseek(fd_.get(), static_cast<off_t>(offset_), SEEK_SET);
        uint64_t base = offset_;  // where this reply's body goes in the file
        uint64_t written = 0, received = 0;
        bool from_start = false;
        std::string refusal;

        HttpGet request{d_.url, "application/octet-stream", left, d_.max_size, nullptr, nullptr, d_.cancel};
        request.stall_limit = kStallLimit;
        if (ranged)
            request.headers = {"Range: bytes=" + std::to_string(offset_) + "-", "If-Range: " + validator_};
        request.on_head = [&](const HttpHead& head) {
            if (head.status == 206) {
                auto range = content_range(head.header("content-range"));
                const std::string validator = validator_of(head);
                if (!ranged || !range || range->first != offset_ || (!validator.empty() && validator != validator_) ||
                    (range->total && total_ && *range->total != *total_)) {
                    from_start = true;
                    refusal = "the package changed on the server";
                    return false;
                }
                if (range->total) total_ = range->total;
                if (d_.progress) d_.progress(offset_, total_);
                return true;
            }
            // The whole package: to a request for the rest, the server's way of saying that
            // what it has now is another one.
            if (offset_ > 0) start_over();
            base = 0;
            ::lseek(fd_.get(), 0, SEEK_SET);
            validator_ = validator_of(head);
            total_.reset();
            if (auto length = head.header("content-length")) total_ = number(*length);
            if (d_.size && total_ && *total_ != *d_.size) {
                refusal = "the package is " + std::to_string(*total_) + " bytes, not the " + std::to_string(*d_.size) +
                          " announced";
                final_ = true;
                return false;
            }
            if (!total_) total_ = d_.size;
            if (!room_checked_ && total_) {
                if (auto room = room_for(*total_); !room) {
                    refusal = room.error();
                    return false;
                }
            }
            if (!validator_.empty()) {
                write_kept(d_.validator_file, {d_.url, validator_, total_});
            } else {
                std::error_code ec;
                fs::remove(d_.validator_file, ec);
            }
            return true;
        };
        request.sink = [&](std::string_view piece) {
            if (d_.size && base + written + piece.size() > *d_.size) {
                refusal = "the package is larger than the " + std::to_string(*d_.size) + " bytes announced";
                final_ = true;
                return false;
            }
            if (write_all(fd_.get(), piece) != 0) {
                refusal = "cannot write the package: " + os_error_text(errno);
                final_ = true;
                return false;
            }
            written += piece.size();
            return true;
        };
        request.on_chunk = [&](uint64_t chunk, std::optional<uint64_t>) {
            received += chunk;
            if (d_.progress) d_.progress(base + received, total_);
        };
        HttpFailure why = HttpFailure::Final;
        auto reply = http_get(request, trust_, &why);
        offset_ = base + written;

        if (!reply) {
            error = refusal.empty() ? reply.error() : refusal;
            if (final_ || cancelled()) return Ending::Final;
            if (from_start) return Ending::FromStart;
            // Every byte came before the link went: nothing is left to ask for.
            if (total_ && offset_ == *total_ && why == HttpFailure::Link) return Ending::Whole;
            return why == HttpFailure::Link ? Ending::Again : Ending::Final;
        }
        const long status = reply->status;
        if (status >= 200 && status <= 299) {
            if (!total_ || offset_ == *total_) return Ending::Whole;
            error = "the package ended after " + std::to_string(offset_) + " of " + std::to_string(*total_) + " bytes";
            return Ending::Again;
        }
        error = "status " + std::to_string(status);
        if (status == 416) return Ending::FromStart;  // the part is no part of what the server has
        if (status == 408 || status == 429 || status >= 500) return Ending::Again;
        return Ending::Final;
    }

    const PackageDownload& d_;
    const TlsTrust& trust_;
    std::optional<NoRoom>* no_room_;
    UniqueFd fd_;
    uint64_t offset_ = 0;  // bytes of the package in the file
    std::string validator_;
    std::optional<uint64_t> total_;
    bool room_checked_ = false;
    bool final_ = false;
};

}  // namespace

Result<UniqueFd> download_package(const PackageDownload& d, const TlsTrust& trust, std::optional<NoRoom>* no_room) {
    return Download(d, trust, no_room).run();
}

}  // namespace vo
