/*
 * Tests AppEvents on top of AppFixture. The tests cover bridge messages judged by window and
 * committed document, download notices, lost web processes, the sandbox warning, the lines logged
 * at start and navigation verdicts. Each test drives events_, or an AppEvents of its own, and
 * checks the fake shell's recorded calls and events, the fixture state or the vo_log text.
 */
#include "app/app_events.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/dispatch.h"
#include "app/startup.h"
#include "core/desktop.h"
#include "fixtures.h"

namespace vo::testing {
namespace {

using json = nlohmann::json;

class AppEventsTest : public AppFixture {
protected:
    // Built with an empty list of notes, so its start logs none.
    AppEvents events_{app_, {}};
};

// Table-driven: each case names its window, its committed document and the raw message, plus the
// error expected, or none.
TEST_F(AppEventsTest, ABridgeMessageIsJudgedOnItsWindowAndTheDocumentThatWindowCommitted) {
    const std::string local_call = R"({"command":"tin_vo","args":{},"origin":"vo://localhost"})";
    struct Case {
        const char* name;
        const char* window;
        const char* document;
        std::string message;
        std::string error;  // empty: the call went through
    };
    // The same local call passes only in the main window on a local page; a remote document or the
    // update window refuses it. A drag is allowed from the build's own domain but not from another
    // site.
    const Case cases[] = {
        {"a local page", kMainWindow, "vo://localhost/khoi-dong.html", local_call, ""},
        {"not JSON", kMainWindow, "vo://localhost/khoi-dong.html", "{", "malformed bridge message"},
        {"the relay's origin is not the committed document's", kMainWindow, "https://app.morvessin.test/", local_call,
         "command tin_vo not allowed on this page"},
        {"the update window", kUpdateWindow, "vo://localhost/cap-nhat.html", local_call,
         "command tin_vo not allowed on this page"},
        {"a drag from the center", kMainWindow, "https://app.morvessin.test/",
         R"({"drag":true,"origin":"https://app.morvessin.test"})", ""},
        {"a drag from another site", kMainWindow, "https://elsewhere.example/",
         R"({"drag":true,"origin":"https://elsewhere.example"})", kWindowDragNotAllowed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every reply here is immediate, whether accepted or refused.
        BridgeReply r = events_.bridge_message(c.window, c.document, c.message);
        ASSERT_EQ(r.when, BridgeReply::When::Now);
        // The text goes to the relay as it is: the application encoded it.
        json answer = json::parse(r.text);
        if (c.error.empty()) {
            EXPECT_TRUE(answer.contains("value")) << r.text;
        } else {
            // A refusal is exactly one "error" member with the expected text.
            EXPECT_EQ(answer, (json{{"error", c.error}}));
        }
    }
    // Only the accepted drag reaches the shell, so exactly one "drag main" call is recorded across
    // all cases.
    EXPECT_EQ(shell_.calls, std::vector<std::string>{"drag main"});
}

TEST_F(AppEventsTest, AFinishedDownloadReachesThePagesWithItsPathAsText) {
    // The 0xFF byte is not UTF-8, so the page receives U+FFFD (EF BF BD) in its place. A missing
    // path becomes JSON null.
    events_.download_finished(std::string("/home/u/Downloads/b\xff.pdf"), true);
    events_.download_finished(std::nullopt, false);
    ASSERT_EQ(shell_.events.size(), 2u);
    EXPECT_EQ(shell_.events[0].first, "da-tai");
    EXPECT_EQ(shell_.events[0].second, (json{{"duong", "/home/u/Downloads/b\xEF\xBF\xBD.pdf"}, {"ok", true}}));
    EXPECT_EQ(shell_.events[1].second, (json{{"duong", nullptr}, {"ok", false}}));
}

TEST_F(AppEventsTest, OnlyTheUpdatePageLostForGoodEndsTheStartupUpdate) {
    // Neither Reload nor ShowOffline on the main window sets the flag; only EndUpdate from the
    // update window does.
    events_.web_process_ended(kMainWindow, WebProcessRecovery::Reload);
    events_.web_process_ended(kMainWindow, WebProcessRecovery::ShowOffline);
    EXPECT_FALSE(state_.startup_update_abandoned.load());
    events_.web_process_ended(kUpdateWindow, WebProcessRecovery::EndUpdate);
    EXPECT_TRUE(state_.startup_update_abandoned.load());
}

// Exactly one newline means exactly one log line. The parts are found with find, so their order is
// not asserted.
TEST_F(AppEventsTest, PagesWithoutTheSandboxAreOneLogLineWithWhyAndTheAdministratorsWayOut) {
    events_.web_sandbox_unavailable("bwrap: loopback: Failed RTM_NEWADDR: Operation not permitted");
    const std::string log = vo_log();
    ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    for (const std::string& part : std::vector<std::string>{"[1760000000] trang web chay khong co sandbox",
                                   "(bwrap: loopback: Failed RTM_NEWADDR: Operation not permitted)",
                                   " cho " + executable_path(app_.target, app_.args) + " ", "AppArmor",
                                   "kernel.apparmor_restrict_unprivileged_userns=0"})
        EXPECT_NE(log.find(part), std::string::npos) << part << " in " << log;
}

// Every line carries the fixture's fixed timestamp. The order is checked in full: start line, the
// non-empty notes, then the desktop facts line.
TEST_F(AppEventsTest, TheStartLogsTheNotesMadeBeforeItAfterItsFirstLine) {
    // An empty note (no legacy folder moved) is no line.
    AppEvents events{app_, {"", "cach ve trang: khong tang toc (khong co gpu)"}};
    ASSERT_TRUE(events.started());
    EXPECT_EQ(vo_log(), "[1760000000] mo vo 0.1.43 (linux x86_64)\n[1760000000] cach ve trang: khong tang toc (khong co gpu)\n"
                       "[1760000000] " + kFakeDesktopFactsLine + "\n");
    // Building the main window is the shell's first call once the start has logged.
    EXPECT_EQ(shell_.calls.front(), "build main");
}

TEST_F(AppEventsTest, TheStartLogsTheMigrationSummaryTheApplicationKept) {
    AppEvents events{app_, {"da chuyen thu muc cu"}};
    ASSERT_TRUE(events.started());
    EXPECT_EQ(vo_log(), "[1760000000] mo vo 0.1.43 (linux x86_64)\n[1760000000] da chuyen thu muc cu\n"
                       "[1760000000] " + kFakeDesktopFactsLine + "\n");
    EXPECT_EQ(shell_.calls.front(), "build main");
}

TEST_F(AppEventsTest, NavigationFollowsThisBuildsDomain) {
    // Local pages and the build's own domain are allowed. Another host is refused when the second
    // argument is true, and a new window is refused even for the build's own domain.
    EXPECT_EQ(events_.navigation_requested("vo://localhost/khoi-dong.html", false), Verdict::Allow);
    EXPECT_EQ(events_.navigation_requested("https://app.morvessin.test/", false), Verdict::Allow);
    EXPECT_NE(events_.navigation_requested("https://app.morvessin.localhost/", true), Verdict::Allow);
    EXPECT_NE(events_.new_window_requested("https://app.morvessin.test/"), Verdict::Allow);
}

}  // namespace
}  // namespace vo::testing
