/*
 * Tests run_bounded_tool against /bin/sh. Successful runs give standard output only, with stderr
 * dropped. Other ends give an error naming the exit status, the signal or the system's error text.
 * A run that outlasts its limit is killed together with a child it started. The hang test drives
 * the limit with a clock that waits in real time until the child's pid file is written, and only
 * then lets fake time run.
 */
#include "core/bounded_tool.h"

#include <signal.h>

#include "bundle_target.h"

namespace vo::testing {
namespace {

// A process counts as ended when its /proc stat can't be read, or when its state letter is Z
// (ended but not yet reaped). The state letter sits two bytes after the last ')', and the last one
// is used because the parenthesised command name may itself contain ')'.
bool gone(pid_t pid) {
    std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    return stat.empty() || (paren != std::string::npos && stat.size() > paren + 2 && stat[paren + 2] == 'Z');
}

TEST(BoundedTool, OutputOnSuccessAndAnErrorForEveryOtherEnd) {
    struct Case {
        const char* script;
        bool ok;
        const char* text;  // the output, or a part of the error
    };
    const Case cases[] = {
        {"echo io.morvessin.app.desktop; echo noise >&2", true, "io.morvessin.app.desktop\n"},
        {"true", true, ""},
        {"echo half; exit 3", false, "sh exited with status 3"},
        {"kill -9 $$", false, "sh ended by signal 9"},
    };
    SystemClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto r = run_bounded_tool("/bin/sh", {"-c", c.script}, clock, std::chrono::seconds(20));
        // The failure message prints whichever of output or error came back, to show why ok
        // differed.
        ASSERT_EQ(r.ok(), c.ok) << (r ? *r : r.error());
        EXPECT_EQ(r ? *r : r.error(), c.text);
    }
    // A program that can't be started fails with the system's error text rather than an exit
    // status.
    auto missing = run_bounded_tool("/nonexistent/xdg-mime", {}, clock, std::chrono::seconds(20));
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos) << missing.error();
}

// Time stands still until the hung tool has started its helper, then runs at the fake
// clock's pace: the limit is reached in no time, with something there to kill.
class ClockAfterStart : public FakeClock {
public:
    explicit ClockAfterStart(fs::path started) : started_(std::move(started)) {}
    void sleep_for(std::chrono::nanoseconds d) override {
        // Hands over to the fake clock once the pid file holds more than one byte, that is more
        // than a bare newline. It also hands over after 5000 real waits of 2 ms, about ten
        // seconds, so a helper that never writes can't stall the test forever.
        if (read_text(started_).size() > 1 || ++waits_ > 5000) return FakeClock::sleep_for(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

private:
    fs::path started_;
    int waits_ = 0;
};

TEST(BoundedTool, AToolThatHangsIsKilledWithWhatItStartedOnceTheLimitPasses) {
    TempDir tmp;
    fs::path helper_pid = tmp.path() / "helper.pid";
    ClockAfterStart clock(helper_pid);
    auto start = clock.now_steady();
    auto r = run_bounded_tool("/bin/sh", {"-c", "sleep 600 & echo $! > " + helper_pid.string() + "; wait"}, clock,
                              std::chrono::seconds(10));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "sh did not finish in time");
    // The fake clock must have moved by at least the limit, so the kill came only after the limit
    // passed.
    EXPECT_GE(clock.now_steady() - start, std::chrono::seconds(10));
    ASSERT_GT(read_text(helper_pid).size(), 1u);
    pid_t helper = std::stoi(read_text(helper_pid));
    EXPECT_TRUE(wait_for([&] { return gone(helper); })) << "the tool's helper outlived it";
    // Clean-up, so a surviving sleep 600 does not outlive the test.
    if (!gone(helper)) ::kill(helper, SIGKILL);
}

}  // namespace
}  // namespace vo::testing
