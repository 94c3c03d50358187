#pragma once
// Small text helpers shared by the core.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vo {

// Bytes that are not valid UTF-8 become U+FFFD; valid text is returned unchanged.
std::string to_valid_utf8(std::string_view bytes);

// True when the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// A path as plain text, with invalid bytes replaced.
std::string display_path(const std::filesystem::path& p);

// Lines of a text: each ends at "\n" (a "\r" before it dropped); a last line without an
// ending counts, and a final ending adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text);

// Removes Unicode white space at both ends of UTF-8 text.
std::string trim_unicode(std::string_view s);

// ASCII letters in lower case, every other byte as it was: for names that may come in any case
// (schemes, host names, hex digits, keywords), never for text shown to people.
std::string ascii_lower(std::string_view s);

// Every occurrence of from replaced by to, left to right; what was put in is not searched again.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

}  // namespace vo
