// The settings file as read from disk: any text either fails to parse or gives settings that
// survive a save and a load unchanged.
#include "core/settings.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vo;
    auto settings = parse_settings(vo_fuzz::text_of(data, size));
    if (!settings) return 0;
    std::string saved = format_settings(*settings);
    auto again = parse_settings(saved);
    vo_fuzz::require(again.has_value(), "saved settings do not load");
    vo_fuzz::require(*again == *settings, "saved settings load different");
    vo_fuzz::require(format_settings(*again) == saved, "saving is not stable");
    (void)compact_settings(*settings);
    return 0;
}
