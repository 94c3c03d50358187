#pragma once
// Reading the output of the macOS identity tools (ioreg, ifconfig, diskutil). Pure text
// functions, so that outputs captured on real machines serve as test fixtures anywhere.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vo {

// The first line that contains the needle, or nothing. Later matches are never looked at.
std::optional<std::string> first_line_containing(std::string_view output, std::string_view needle);

// The text between the third and the fourth double quote ("key" = "value" gives value); nothing
// when the line has fewer than three double quotes.
std::optional<std::string> quoted_field(std::string_view line);

// ioreg: the quoted field of the first line that mentions the key; nothing when there is no
// such line or the field is missing.
std::optional<std::string> ioreg_value(std::string_view output, std::string_view key);

// ifconfig: the second word of the first line that starts with "ether " once its leading white
// space is removed; nothing when there is no such line or no second word.
std::optional<std::string> ifconfig_ether(std::string_view output);

// diskutil info: the second ':'-separated piece of the first line that mentions "Volume UUID",
// untrimmed; nothing when there is no such line or no second piece.
std::optional<std::string> diskutil_volume_uuid(std::string_view output);

}  // namespace vo
