// Semantic versions: two versions split by a newline. Precedence must be a consistent order,
// or "is this newer" answers differently depending on which side asks.
#include "fuzz_check.h"
#include "update/semver.h"

namespace {
int sign(int c) { return (c > 0) - (c < 0); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vo;
    auto [left, right] = vo_fuzz::split_once(vo_fuzz::text_of(data, size), "\n");
    auto a = parse_semver(left);
    auto b = parse_semver(right);
    if (a) vo_fuzz::require(compare_semver(*a, *a) == 0, "a version differs from itself");
    if (a && b) {
        vo_fuzz::require(sign(compare_semver(*a, *b)) == -sign(compare_semver(*b, *a)), "precedence is not antisymmetric");
        // Build metadata never changes precedence.
        auto with_build = parse_semver(std::string(left) + "+b.1");
        if (left.find('+') == std::string_view::npos && with_build)
            vo_fuzz::require(compare_semver(*with_build, *a) == 0, "build metadata changes precedence");
    }
    return 0;
}
