/*
 * Turns an update server's reply into an optional update offer. read_manifest checks the status,
 * parses the body as JSON and validates version, notes and pub_date at the top level. It then
 * reads url, signature and the two sizes from the first entry under "platforms" that matches
 * platform_keys, falling back to the top-level object. Only once the manifest is fully valid is
 * the running version parsed and compared, so a malformed manifest is reported even when it offers
 * nothing newer. digits and leap serve the date-time check, and text_member and size_member read
 * the optional fields.
 */
#include "update/manifest.h"

#include <nlohmann/json.hpp>

#include "update/semver.h"

namespace vo {
namespace {

using nlohmann::json;

// Reads exactly n decimal digits starting at `at`, for example 2024 from "2024-05-01" with at 0
// and n 4. It fails when the text is too short or any character is not a digit, and value may then
// hold a partial number.
bool digits(std::string_view s, size_t at, size_t n, int& value) {
    if (at + n > s.size()) return false;
    value = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// A non-empty text member, or nothing when it is absent or not text.
std::optional<std::string> text_member(const json& obj, const char* key) {
    auto it = obj.find(key);
    // An empty string counts as absent, so callers treat "" like a missing key.
    if (it == obj.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
    return it->get<std::string>();
}

// A byte count: absent, or a whole number that is not negative.
Result<std::optional<uint64_t>> size_member(const json& obj, const char* key) {
    auto it = obj.find(key);
    // An explicit null is treated the same as a missing key.
    if (it == obj.end() || it->is_null()) return std::optional<uint64_t>();
    // nlohmann stores non-negative JSON integers as unsigned, so -1, 1.5 and "100" are all
    // rejected here.
    if (!it->is_number_unsigned()) return err(std::string("manifest: \"") + key + "\" is not a byte count");
    return std::optional<uint64_t>(it->get<uint64_t>());
}

}  // namespace

bool is_rfc3339_date_time(std::string_view s) {
    // full-date "T" partial-time time-offset; "t", "z" and a space for "T" are accepted as RFC
    // 3339 allows.
    int y, mo, d, h, mi, se;
    // The s.size() < 19 check guards the fixed-position reads up to s[18]. With
    // "2024-05-01T12:30:00Z", the separators sit at 4, 7, 10, 13 and 16.
    if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, h) ||
        s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The day limit adds one only for February in a leap year: 2024-02-29 passes, 2023-02-29
    // fails.
    if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] + (mo == 2 && leap(y) ? 1 : 0)) return false;
    if (h > 23 || mi > 59 || se > 60) return false;  // 60: a leap second
    size_t at = 19;
    // A fraction is optional, but a dot must be followed by at least one digit.
    if (at < s.size() && s[at] == '.') {
        size_t start = ++at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
        if (at == start) return false;
    }
    // The offset is mandatory: "2024-05-01T12:30:00" alone is rejected.
    if (at == s.size()) return false;
    if (s[at] == 'Z' || s[at] == 'z') return at + 1 == s.size();
    int oh, om;
    // For "+07:00", size must equal at + 6: the sign, two hour digits, a colon and two minute
    // digits, with nothing after them.
    return (s[at] == '+' || s[at] == '-') && digits(s, at + 1, 2, oh) && s.size() == at + 6 && s[at + 3] == ':' &&
           digits(s, at + 4, 2, om) && oh <= 23 && om <= 59;
}

Result<std::optional<UpdateOffer>> read_manifest(long status, std::string_view body, const std::string& running_version,
                                                 const std::vector<std::string>& platform_keys) {
    // 204 means no update, and any body is ignored.
    if (status == 204) return std::optional<UpdateOffer>();
    if (status < 200 || status > 299) return err("manifest: status " + std::to_string(status));
    // This is a non-throwing parse: bad JSON yields a discarded value instead of an exception.
    auto j = json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return err("manifest: not a JSON object");

    auto version_text = text_member(j, "version");
    if (!version_text) return err("manifest: no \"version\"");
    auto version = parse_semver(*version_text);
    if (!version) return err("manifest: \"version\" is not a semantic version: " + *version_text);
    // notes is only type-checked and its value is not used. An absent or null notes is accepted.
    if (auto notes = j.find("notes"); notes != j.end() && !notes->is_string() && !notes->is_null())
        return err("manifest: \"notes\" is not text");
    if (auto date = j.find("pub_date"); date != j.end() && !date->is_null())
        if (!date->is_string() || !is_rfc3339_date_time(date->get_ref<const std::string&>()))
            return err("manifest: \"pub_date\" is not an RFC 3339 date-time");

    // The platform's own entry comes first; the top-level fields serve every platform.
    const json* entry = &j;
    // A "platforms" member that is not an object is ignored, and the order of platform_keys
    // decides which matching entry wins.
    if (auto platforms = j.find("platforms"); platforms != j.end() && platforms->is_object())
        for (const auto& key : platform_keys)
            if (auto it = platforms->find(key); it != platforms->end()) {
                entry = &*it;
                break;
            }
    // A platform entry that is not an object, such as a string, is an error rather than a fallback
    // to the top level.
    if (!entry->is_object()) return err("manifest: the platform entry is not an object");
    auto url = text_member(*entry, "url");
    auto signature = text_member(*entry, "signature");
    if (!url || !signature) return err("manifest: no \"url\" and \"signature\" for this platform");
    auto size = size_member(*entry, "size");
    auto unpacked = size_member(*entry, "unpacked_size");
    // Both sizes are read before either error is returned, so a bad "size" is reported ahead of a
    // bad "unpacked_size".
    if (!size) return err(size.error());
    if (!unpacked) return err(unpacked.error());

    auto running = parse_semver(running_version);
    if (!running) return err("the running version is not a semantic version: " + running_version);
    // An equal or older version yields no offer rather than an error.
    if (compare_semver(*version, *running) <= 0) return std::optional<UpdateOffer>();
    return std::optional<UpdateOffer>(UpdateOffer{*version_text, *url, *signature, *size, *unpacked});
}

}  // namespace vo
