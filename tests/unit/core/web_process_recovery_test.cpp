/*
 * Checks how a dead web process is handled. decide_web_process_recovery takes the window, the
 * earlier reload times and now. It ends the update for the update window. For the main window it
 * reloads unless three reloads fall within the last minute, and then it shows the offline notice.
 * WebProcessDeaths::on_death keeps that reload record itself across deaths.
 */
#include "core/web_process_recovery.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/desktop.h"

namespace vo::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(WebProcessRecovery, DecisionFromTheWindowAndTheReloadsOfTheLastMinute) {
    // A fixed point far from the clock's zero, so subtracting minutes stays valid.
    const auto now = Clock::time_point(100h);
    struct Case {
        const char* name;
        const char* window;
        std::vector<std::chrono::seconds> reloads_ago;
        WebProcessRecovery expected;
    };
    // Only reloads less than 60 s old count: 59, 30 and 1 s ago make three, so a fourth death goes
    // offline, while a reload 60 s old is already out.
    const Case cases[] = {
        {"first death", kMainWindow, {}, WebProcessRecovery::Reload},
        {"third within the minute", kMainWindow, {50s, 10s}, WebProcessRecovery::Reload},
        {"fourth within the minute", kMainWindow, {59s, 30s, 1s}, WebProcessRecovery::ShowOffline},
        {"old reloads do not count", kMainWindow, {60s, 90s, 300s, 5s}, WebProcessRecovery::Reload},
        {"update window, even on the first death", kUpdateWindow, {}, WebProcessRecovery::EndUpdate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::deque<Clock::time_point> reloads;
        for (auto ago : c.reloads_ago) reloads.push_back(now - ago);
        EXPECT_EQ(decide_web_process_recovery(c.window, reloads, now), c.expected);
    }
}

TEST(WebProcessRecovery, AWindowReloadsThreeTimesAMinuteThenShowsTheOfflineNotice) {
    WebProcessDeaths deaths;
    const auto t0 = Clock::time_point(100h);
    struct Step {
        std::chrono::seconds at;
        WebProcessRecovery expected;
    };
    // At 50 s the reloads at 0, 20 and 40 s fill the minute. An offline notice is not a reload, so
    // at 60 s only 20 and 40 remain and it reloads. At 75 s the reloads at 20, 40 and 60 are
    // within the minute again.
    const Step steps[] = {
        {0s, WebProcessRecovery::Reload},       {20s, WebProcessRecovery::Reload},
        {40s, WebProcessRecovery::Reload},      {50s, WebProcessRecovery::ShowOffline},
        {59s, WebProcessRecovery::ShowOffline},  // the offline notice dying counts for nothing
        {60s, WebProcessRecovery::Reload},       // the first reload has left the minute
        {75s, WebProcessRecovery::ShowOffline},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at.count());
        EXPECT_EQ(deaths.on_death(kMainWindow, t0 + s.at), s.expected);
    }
}

}  // namespace
}  // namespace vo::testing
