/*
 * Builds the JavaScript text sent to the update page. Version strings are stripped before they are
 * quoted. DownloadProgress remembers the byte count and the last percentage sent, so a statement
 * comes only when the whole percentage changes.
 */
#include "update/update_statements.h"

#include <algorithm>

namespace vo {

std::string reduce_version(std::string_view version) {
    std::string out;
    for (char c : version) {
        // Quotes, backslashes and every non-ASCII byte fall outside these ranges, so nothing
        // dropped can close the single-quoted strings.
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (keep) out += c;
    }
    return out;
}

std::string page_data_script(std::string_view running, std::string_view offered) {
    // Reduction leaves nothing that could end the quoted strings.
    return "window.__CN = { hien: '" + reduce_version(running) + "', moi: '" + reduce_version(offered) + "' };";
}

std::string no_room_failure(uint64_t needed, uint64_t available) {
    return "window.cnLoi && window.cnLoi(" + std::to_string(needed) + ", " + std::to_string(available) + ")";
}

std::optional<std::string> DownloadProgress::on_chunk(uint64_t chunk, std::optional<uint64_t> content_length) {
    return at(downloaded_ + chunk, content_length);
}

// Example: 1500 of 3000 bytes gives 50. A count above the length is clamped to 100. An unknown or
// zero length keeps -1, the starting value, so nothing is ever sent.
std::optional<std::string> DownloadProgress::at(uint64_t downloaded, std::optional<uint64_t> content_length) {
    downloaded_ = downloaded;
    int64_t percent = -1;
    if (content_length && *content_length > 0) {
        // In 128 bits: a byte count times 100 must not wrap.
        auto whole = static_cast<unsigned __int128>(downloaded_) * 100 / *content_length;
        percent = static_cast<int64_t>(std::min<unsigned __int128>(whole, 100));
    }
    // Because last_percent_ starts at -1, the first known percentage is sent, even 0.
    if (percent == last_percent_) return std::nullopt;
    last_percent_ = percent;
    return "window.cnTienDo && window.cnTienDo(" + std::to_string(percent) + ", " + std::to_string(downloaded_) + ")";
}

}  // namespace vo
