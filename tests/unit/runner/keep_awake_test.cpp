/*
 * Tests the keep-awake switch: the command each platform profile builds, and how KeepAwake starts
 * and stops its child and holds a session lock. Repeated set(true) keeps one child. set(false)
 * ends that child together with any helper it started, and writes one log line per real change.
 * also_hold attaches a recording session lock that takes a hold on each real switch-on and a
 * release on each switch-off. end() releases whatever is held, and after it nothing switches.
 */
#include "runner/keep_awake.h"

#include <signal.h>

#include "recording_session_inhibitor.h"
#include "runner_fixture.h"

namespace vo::testing {
namespace {

// On macOS caffeinate itself waits on pid 4242 with -w. On Linux, systemd-inhibit holds idle for
// as long as tail --pid=4242 runs, and tail ends when that pid does.
TEST(KeepAwakeCommand, BothProfiles) {
    EXPECT_EQ(macos_target().keep_awake_command(4242),
              (std::vector<std::string>{"/usr/bin/caffeinate", "-i", "-w", "4242"}));
    EXPECT_EQ(linux_target().keep_awake_command(4242),
              (std::vector<std::string>{"/usr/bin/systemd-inhibit", "--what=idle", "--who=Morvessin",
                                        "--why=Morvessin dang chay kich ban", "--mode=block", "/usr/bin/tail",
                                        "--pid=4242", "-f", "/dev/null"}));
    EXPECT_EQ(macos_target().kill_tool(), fs::path("/bin/kill"));
    EXPECT_EQ(linux_target().kill_tool(), std::nullopt);  // kill(2), no tool
}

// Reads /proc/<pid>/stat and counts an empty read as gone. The state letter sits two characters
// past the last ')', found with rfind because the command name in parentheses may itself hold ')'.
// For example, in "123 (sleep) Z 1 ..." the last ')' is at index 10, and index 12 holds 'Z': a
// zombie also counts as gone.
bool process_gone(pid_t pid) {
    std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    return stat.empty() || (paren != std::string::npos && stat.size() > paren + 2 && stat[paren + 2] == 'Z');
}

class KeepAwakeSwitch : public RunnerFixture {};

TEST_F(KeepAwakeSwitch, OneChildPerSwitchOnAndItsHelpersGoWithIt) {
    // A child that starts a helper of its own, as systemd-inhibit starts the pid waiter.
    fs::path helper_pid = home() / "helper.pid";
    // The child backgrounds a sleep, writes that grandchild's pid to helper.pid and waits.
    // Switching off must therefore reach a process that KeepAwake never started itself.
    target_.keep_awake = std::vector<std::string>{"/bin/sh", "-c", "sleep 600 & echo $! > " + helper_pid.string() + "; wait"};
    KeepAwake k{target_, paths_, clock_};
    k.set(true);
    auto child = k.child_pid();
    ASSERT_TRUE(child);
    k.set(true);
    // A second switch-on while already on leaves the first child in place.
    EXPECT_EQ(k.child_pid(), child);
    // Waits until echo has written more than one byte, so stoi reads the whole pid.
    ASSERT_TRUE(wait_for([&] { return read_text(helper_pid).size() > 1; }));
    pid_t helper = std::stoi(read_text(helper_pid));

    k.set(false);
    k.set(false);
    EXPECT_FALSE(k.child_pid());
    // The helper must also end, not only the direct child.
    EXPECT_TRUE(wait_for([&] { return process_gone(helper); }));
    // Two lines only: the repeated on and the repeated off are silent. Both carry the fixture
    // clock's fixed time.
    EXPECT_EQ(vo_log(), "[1760000000] giu may thuc (dang chay kich ban)\n[1760000000] nha giu may thuc\n");
}

TEST_F(KeepAwakeSwitch, ChildThatExitsAtOnceIsHarmless) {
    // As the Linux profile's child does on a machine without a system bus.
    target_.keep_awake = std::vector<std::string>{"/bin/sh", "-c", "exit 1"};
    KeepAwake k{target_, paths_, clock_};
    k.set(true);
    auto child = k.child_pid();
    ASSERT_TRUE(child);
    // The child dies at once, yet child_pid still reports it. KeepAwake keeps its handle until
    // switched off.
    EXPECT_TRUE(wait_for([&] { return process_gone(*child); }));
    k.set(true);  // still "on": nothing is started again
    EXPECT_EQ(k.child_pid(), child);
    k.set(false);
    k.set(true);
    EXPECT_NE(k.child_pid(), std::nullopt);
    k.set(false);
    // Each real switch-on logs once, so on, off, on gives two lines.
    EXPECT_EQ(count_lines(vo_log(), "giu may thuc (dang chay kich ban)"), 2);
}

TEST_F(KeepAwakeSwitch, TheSessionLockFollowsTheSwitchAndGoesAtTheEnd) {
    // A child that ends at once: what matters here is that one is started beside the session's
    // lock, and nothing is left running.
    target_.keep_awake = std::vector<std::string>{"/bin/true"};
    // The exact text the recording lock stores for a hold.
    const std::string hold = std::string("hold ") + kKeepAwakeReason;
    enum Step { on, off, end };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> session;
        bool child;  // a child was started by the last switch on and is still held
    };
    // In the after-end cases the child stays held, because end() only releases the session lock. A
    // switch-on after an early end() starts no child.
    const Case cases[] = {
        {"a repeated on holds once", {on, on}, {hold}, true},
        {"off releases, once", {on, off, off}, {hold, "release"}, false},
        {"off at start holds nothing", {off}, {}, false},
        {"on again holds again", {on, off, on}, {hold, "release", hold}, true},
        {"the end releases what is held; the child ends with the process", {on, end}, {hold, "release"}, true},
        {"the end with nothing held releases nothing", {on, off, end}, {hold, "release"}, false},
        {"nothing switches after the end", {on, end, off, on, end}, {hold, "release"}, true},
        {"nor before the first switch", {end, on}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh lock and KeepAwake for each case, so no calls carry over from one case to the
        // next.
        RecordingSessionInhibitor session;
        KeepAwake k{target_, paths_, clock_};
        k.also_hold(session);
        for (Step step : c.steps) {
            if (step == end)
                k.end();
            else
                k.set(step == on);
        }
        EXPECT_EQ(session.calls(), c.session);
        EXPECT_EQ(k.child_pid().has_value(), c.child);
    }
}

}  // namespace
}  // namespace vo::testing
