/*
 * Parses semantic version text into a SemVer and orders two versions by precedence. parse_semver
 * cuts off the build metadata after the first '+', then the pre-release after the first '-', and
 * then requires exactly three numeric core parts. The helpers check identifier characters and
 * reject leading zeros. compare_semver relies on that no-leading-zero rule when it compares
 * numeric identifiers as strings.
 */
#include "update/semver.h"

#include <charconv>

namespace vo {
namespace {

// An empty string is not all digits, so an empty identifier never counts as numeric.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Only ASCII letters, digits and '-' pass; an empty identifier fails, so "1.0.0-a..b" is rejected.
bool ident_chars(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
    return true;
}

// "0" passes but "01" fails. from_chars fails past 2^64-1, so "18446744073709551616" gives
// nothing.
std::optional<uint64_t> number(std::string_view s) {
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Always returns at least one part: "a." gives "a" and "", and "" gives one empty part.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

int compare_numbers(std::string_view a, std::string_view b) {
    // Numeric identifiers have no leading zeros, so the longer one is the larger.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // At equal length, digit-wise order is numeric order, as with "19" < "21".
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    // The build is cut first because its identifiers may hold '-': "1.0.0+a-b" has no pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto id : split_dots(text.substr(plus + 1)))
            if (!ident_chars(id)) return std::nullopt;
        text = text.substr(0, plus);
    }
    SemVer v;
    // Later hyphens stay inside identifiers: "1.0.0-rc-1" gives pre {"rc-1"}.
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto id : split_dots(text.substr(dash + 1))) {
            // "1.0.0-01" is rejected; "1.0.0-0a" is accepted as alphanumeric.
            if (!ident_chars(id) || (all_digits(id) && !number(id))) return std::nullopt;
            v.pre.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    auto core = split_dots(text);
    if (core.size() != 3) return std::nullopt;
    auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
    for (auto [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}})
        if (x != y) return x < y ? -1 : 1;
    // A release ranks above any of its pre-releases.
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
    // Example: for "alpha.1" vs "alpha.beta", the second pair is numeric vs alphanumeric, so the
    // result is -1.
    for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
        const std::string &x = a.pre[i], &y = b.pre[i];
        bool xn = all_digits(x), yn = all_digits(y);
        int c;
        if (xn && yn)
            c = compare_numbers(x, y);
        else if (xn != yn)
            c = xn ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
        else
            c = x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
        if (c != 0) return c;
    }
    // When all shared identifiers are equal, more identifiers rank higher: "alpha" < "alpha.1".
    if (a.pre.size() != b.pre.size()) return a.pre.size() < b.pre.size() ? -1 : 1;
    return 0;
}

}  // namespace vo
