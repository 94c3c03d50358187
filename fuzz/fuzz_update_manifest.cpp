// The center's update manifest and the dates in it. The first byte picks the reply status so
// that the non-200 paths are reached too.
#include "fuzz_check.h"
#include "update/manifest.h"
#include "update/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vo;
    if (size == 0) return 0;
    static const long statuses[] = {200, 200, 200, 204, 404, 500};
    long status = statuses[data[0] % (sizeof statuses / sizeof statuses[0])];
    std::string_view body = vo_fuzz::text_of(data + 1, size - 1);
    static const std::vector<std::string> keys = {"linux-x86_64", "linux"};
    auto offer = read_manifest(status, body, "0.1.43", keys);
    if (offer && offer->has_value()) {
        vo_fuzz::require(status == 200, "an offer from a reply that is not 200");
        auto offered = parse_semver((*offer)->version);
        vo_fuzz::require(offered.has_value(), "an offer without a semantic version");
        vo_fuzz::require(compare_semver(*offered, *parse_semver("0.1.43")) > 0, "an offer that is not newer");
    }
    (void)is_rfc3339_date_time(body);
    return 0;
}
