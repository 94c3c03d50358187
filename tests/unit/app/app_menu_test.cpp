/*
 * Exercises the About menu paths against the fixture's shell_, env_ and clock_, whose recorded
 * calls, version and threads the checks read back. The cases are the version command's reply,
 * reading the test-hook version from the environment, the hook's timed install, the place of the
 * hook's thread in the startup order, and tray creation in the setup hook. Tests change the
 * fixture's state in place, so later checks within a test see what earlier calls left behind.
 */
#include "app/app_menu.h"

#include "app/startup.h"
#include "core/settings.h"
#include "fixtures.h"

namespace vo::testing {
namespace {

using namespace std::chrono_literals;

class AppMenuTest : public AppFixture {};

TEST_F(AppMenuTest, SetVersionInstallsTheMenuOrPassesThePlatformError) {
    // A successful install replies with a Value whose payload is null; the version given under
    // "ban" is what the shell's menu receives.
    auto r = cmd_set_about_version(app_, {{"ban", "1.2.3"}});
    EXPECT_EQ(r.kind, CommandReply::Kind::Value);
    EXPECT_TRUE(r.value.is_null());
    EXPECT_EQ(shell_.menu_version, "1.2.3");

    // Setting menu_error makes the shell's menu install fail. Its text comes back unchanged as the
    // command's error, and the version from the earlier successful call stays installed.
    shell_.menu_error = "cannot build the application menu";
    r = cmd_set_about_version(app_, {{"ban", "2.0"}});
    ASSERT_EQ(r.kind, CommandReply::Kind::Error);
    EXPECT_EQ(r.error, "cannot build the application menu");
    EXPECT_EQ(shell_.menu_version, "1.2.3");
}

TEST_F(AppMenuTest, TestHookVersionComesFromTheVariableWhenItIsValidText) {
    // With the variable unset there is no version. An empty value still counts as set and yields
    // an empty version, while bytes that are not valid text count as unset.
    EXPECT_EQ(about_test_version(app_), std::nullopt);
    env_.set("VX_THU_BAN_HIEN", "");
    EXPECT_EQ(about_test_version(app_), "");
    env_.set("VX_THU_BAN_HIEN", "9.9.9-beta");
    EXPECT_EQ(about_test_version(app_), "9.9.9-beta");
    env_.set("VX_THU_BAN_HIEN", "\xff\xfe");
    EXPECT_EQ(about_test_version(app_), std::nullopt);
}

TEST_F(AppMenuTest, TestHookWaitsSixSecondsThenInstallsTheMenuAndOpensAbout) {
    auto start = clock_.now_steady();
    // Under the hook a failing menu install is not reported. The hook advances the fake clock by
    // exactly 6s, installs the menu with an empty version (hence "menu " with its trailing space),
    // then triggers the first item.
    shell_.menu_error = "no menu here";  // ignored under the hook
    about_test_hook(app_, "");
    EXPECT_EQ(clock_.now_steady() - start, 6s);
    EXPECT_EQ(shell_.calls, (std::vector<std::string>{"menu ", "trigger first menu item"}));
}

TEST_F(AppMenuTest, TestHookThreadStartsBetweenTheWatchdogAndTheUpdateThreadOnlyWhenSwitchedOn) {
    start_background_threads(app_);
    EXPECT_EQ(shell_.thread_names(), (std::vector<std::string>{"watchdog", "update-and-runner"}));
    shell_.threads.clear();
    // Even an empty value switches the hook on, and its thread is inserted between the two that
    // always start.
    env_.set("VX_THU_BAN_HIEN", "");
    start_background_threads(app_);
    EXPECT_EQ(shell_.thread_names(), (std::vector<std::string>{"watchdog", "about-test-hook", "update-and-runner"}));
}

TEST_F(AppMenuTest, SetupHookCreatesTheTrayOnlyWhenSwitchedOn) {
    // Settings are saved before each setup_hook call, so each pass reads its own tray flag. The
    // checks after the loop see what the true pass left.
    for (bool tray : {false, true}) {
        SCOPED_TRACE(tray);
        ShellSettings s;
        s.tray_enabled = tray;
        ASSERT_TRUE(save_settings(paths_, s));
        ASSERT_TRUE(setup_hook(app_, {}));
        EXPECT_EQ(shell_.tray, tray);
    }
    ASSERT_EQ(shell_.tray_items.size(), 2u);
    EXPECT_EQ(shell_.tray_items[0].id, "mo");
    EXPECT_EQ(shell_.tray_items[1].id, "thoat");
    EXPECT_EQ(shell_.tooltip, "Morvessin");
}

}  // namespace
}  // namespace vo::testing
