/*
 * Pulls single values out of the text printed by ioreg, ifconfig and diskutil, working line by
 * line through split_lines and cutting fields with split_on; ioreg_value chains
 * first_line_containing and quoted_field.
 */
#include "platform/tool_output.h"

#include "core/text.h"

namespace vo {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Every separator starts a new piece, so "a::b" gives "a", "" and "b", a trailing separator gives
// an empty last piece, and empty input gives one empty piece.
std::vector<std::string> split_on(std::string_view s, char sep) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        pieces.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return pieces;
        start = at + 1;
    }
}

}  // namespace

std::optional<std::string> first_line_containing(std::string_view output, std::string_view needle) {
    for (std::string_view line : split_lines(output))
        if (line.find(needle) != std::string_view::npos) return std::string(line);
    return std::nullopt;
}

std::optional<std::string> quoted_field(std::string_view line) {
    // For "Key" = "X" the pieces are "", "Key", " = ", "X" and "", so piece 3 is the value.
    auto pieces = split_on(line, '"');
    if (pieces.size() < 4) return std::nullopt;
    return pieces[3];
}

std::optional<std::string> ioreg_value(std::string_view output, std::string_view key) {
    auto line = first_line_containing(output, key);
    if (!line) return std::nullopt;
    return quoted_field(*line);
}

std::optional<std::string> ifconfig_ether(std::string_view output) {
    for (std::string_view line : split_lines(output)) {
        size_t i = 0;
        while (i < line.size() && is_space(line[i])) ++i;
        // At the end of a blank or all-space line this compares an empty piece, which never
        // matches.
        if (line.compare(i, 6, "ether ") != 0) continue;
        // Words after "ether": the address is the first of them.
        size_t w = i + 6;
        while (w < line.size() && is_space(line[w])) ++w;
        // An "ether" line with nothing after it ends the search instead of moving on to later
        // lines.
        if (w == line.size()) return std::nullopt;
        size_t e = w;
        while (e < line.size() && !is_space(line[e])) ++e;
        return std::string(line.substr(w, e - w));
    }
    return std::nullopt;
}

std::optional<std::string> diskutil_volume_uuid(std::string_view output) {
    auto line = first_line_containing(output, "Volume UUID");
    if (!line) return std::nullopt;
    // Only the second piece is kept, so a value that holds its own ':' is cut there.
    auto pieces = split_on(*line, ':');
    if (pieces.size() < 2) return std::nullopt;
    return pieces[1];
}

}  // namespace vo
