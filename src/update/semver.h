#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-PRE][+BUILD]) and their precedence, for deciding whether
// the manifest's version is newer than the running one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vo {

// A parsed semantic version; build metadata is kept out because it never affects precedence.
struct SemVer {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::vector<std::string> pre;  // pre-release identifiers, empty for a release
};

// The version in a text, or nothing when the text is not a semantic version.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: negative when a < b, 0 when equal, positive when a > b.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace vo
