#pragma once
// What the update flow says to the update page: the data script run before the page's own
// script, and the statements evaluated in the update window as the update goes on. Each
// statement checks that its function exists, so a page without it ignores it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vo {

// Keeps only ASCII letters, digits, "." and "-", in their order ("1.2.3+b7" -> "1.2.3b7").
std::string reduce_version(std::string_view version);

// "window.__CN = { hien: '…', moi: '…' };" with both versions reduced.
std::string page_data_script(std::string_view running, std::string_view offered);

inline constexpr const char* kStepInstalling = "window.cnBuoc && window.cnBuoc('cai')";
inline constexpr const char* kStepRestarting = "window.cnBuoc && window.cnBuoc('mo_lai')";
inline constexpr const char* kShowFailure = "window.cnLoi && window.cnLoi()";
// The failure of an update that does not fit on the disk: the page says how much it needs and
// how much is free (bytes, in decimal).
std::string no_room_failure(uint64_t needed, uint64_t available);

// Progress of one download. Each chunk may change the whole percentage; the page hears only
// the changes, so a download says at most 101 things, and nothing when its length is unknown.
class DownloadProgress {
public:
    // Counts a chunk; the statement to evaluate when the percentage changed.
    std::optional<std::string> on_chunk(uint64_t chunk, std::optional<uint64_t> content_length);
    // The same for the whole count so far: a download resumed after a broken link goes on from
    // where it was, one started again goes back.
    std::optional<std::string> at(uint64_t downloaded, std::optional<uint64_t> content_length);

    uint64_t downloaded() const { return downloaded_; }

private:
    uint64_t downloaded_ = 0;
    int64_t last_percent_ = -1;
};

}  // namespace vo
