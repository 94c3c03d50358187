// What the application makes of the runner link's reports: page events, the tray tooltip and
// worker threads, all through the desktop.
#include "app/runner_reports.h"

#include <gtest/gtest.h>

#include "core/shared_state.h"
#include "fake_desktop.h"

namespace vo::testing {
namespace {

TEST(RunnerReports, OpenProfilesShowInTheTooltipOnlyWhenThereIsATray) {
    struct Case {
        std::optional<uint64_t> count;
        const char* tooltip;
    };
    const Case cases[] = {
        {3, "Morvessin — 3 hồ sơ đang mở"},
        {1, "Morvessin — 1 hồ sơ đang mở"},
        {0, "Morvessin"},
        {kNoCount, "Morvessin"},
        {std::nullopt, "Morvessin"},  // only the fallback address answered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tooltip);
        EXPECT_EQ(tooltip_text(c.count), c.tooltip);
        FakeDesktop desktop;
        RunnerReports reports{desktop};
        reports.open_profiles_changed(c.count);
        EXPECT_TRUE(desktop.calls_copy().empty());  // no tray: nothing to show it on
        desktop.tray = true;
        reports.open_profiles_changed(c.count);
        EXPECT_EQ(desktop.calls_copy(), std::vector<std::string>{std::string("tooltip ") + c.tooltip});
    }
}

TEST(RunnerReports, LaunchesAndGivingUpReachThePagesAndWorkersAreDesktopThreads) {
    FakeDesktop desktop;
    RunnerReports reports{desktop};
    reports.launched();
    reports.gave_up(5);
    bool ran = false;
    reports.start_worker("package probe", [&] { ran = true; });
    EXPECT_EQ(desktop.calls_copy(), (std::vector<std::string>{"emit may-chay-doi true", "emit may-chay-hong 5"}));
    ASSERT_EQ(desktop.thread_names(), std::vector<std::string>{"package probe"});
    EXPECT_FALSE(ran);
    desktop.threads.at(0).second();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace vo::testing
