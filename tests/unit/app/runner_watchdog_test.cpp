#include "runner/watchdog.h"

#include <signal.h>

#include "app/startup.h"
#include "runner/keep_awake.h"
#include "fixtures.h"
#include "runner_fixture.h"

namespace vo::testing {
namespace {

using Answer = LoopbackPeer::Answer;

class Watchdog : public RunnerFixture {
protected:
    // Keep-awake runs a long sleep, so any case that turns it on starts only an idle child. vo.log
    // is removed so each test's log checks see only its own lines.
    Watchdog() {
        // Start every test with keep-awake off and harmless.
        target_.keep_awake = std::vector<std::string>{"/bin/sleep", "600"};
        link.keep_awake().set(false);
        fs::remove(data_dir() / "logs/vo.log");
    }
    // Switches keep-awake off again so no sleep child outlives the test.
    ~Watchdog() override { link.keep_awake().set(false); }

    // Consecutive passes share counters, so failures and restarts build up across calls.
    void passes(int n) {
        for (int i = 0; i < n; ++i) link.watch_pass(counters);
    }

    WatchCounters counters;
};

// One pass moves the fixture clock 30 s and reports mo=2. After the kill, the first failed pass
// only counts a failure. The second one, 2 × 30 = 60 s without an answer, logs the restart and
// launches a new pid. The next pass that gets an answer clears both counters.
TEST_F(Watchdog, KilledRunnerIsRestartedAfterTwoFailedPolls) {
    bundle_with_stand_in();
    control({{"mo", 2}});
    ASSERT_TRUE(link.launch().ok());
    ASSERT_TRUE(wait_runner_answers());
    pid_t first = *runner_pid();

    auto start = clock_.now_steady();
    passes(1);
    EXPECT_EQ(clock_.now_steady() - start, std::chrono::seconds(30));
    EXPECT_EQ(observer_.reports().back(), "open profiles 2");

    ::kill(first, SIGKILL);
    // Waits until the killed runner has exited but has not yet been reaped, so the next poll
    // really meets a dead runner.
    ASSERT_TRUE(wait_for([&] { return exited_uncollected(first); }));
    passes(1);
    EXPECT_EQ(counters.failures, 1);
    EXPECT_EQ(vo_log().find("bat lai"), std::string::npos);
    passes(1);
    std::string log = vo_log();
    EXPECT_NE(log.find("may chay khong tra loi 60 giay - bat lai lan 1\n"), std::string::npos) << log;
    ASSERT_TRUE(runner_pid());
    EXPECT_NE(*runner_pid(), first);
    EXPECT_EQ(observer_.count("launched"), 2);

    ASSERT_TRUE(wait_runner_answers());
    passes(1);
    EXPECT_EQ(counters.restarts, 0);
    EXPECT_EQ(counters.failures, 0);
}

TEST_F(Watchdog, GivesUpAfterFiveRestartsUntilOnePollSucceeds) {
    // A bundle without its Node: every launch fails, nothing ever answers.
    fs::create_directories(bundle_dir());
    target_.exe = bundle_dir() / "morvessin";
    // Two failed polls per restart means ten passes produce restarts 1 through 5 and a single
    // "gave up 5" report.
    passes(10);
    std::string log = vo_log();
    for (int n = 1; n <= 5; ++n)
        EXPECT_NE(log.find("bat lai lan " + std::to_string(n) + "\n"), std::string::npos) << n;
    EXPECT_EQ(observer_.reports(), std::vector<std::string>{"gave up 5"});

    passes(4);  // gave up: polls go on, launches do not
    EXPECT_EQ(vo_log(), log);
    EXPECT_EQ(observer_.count("gave up 5"), 1);

    {
        LoopbackPeer peer(LoopbackPeer::replying("HTTP/1.0 200 OK\r\n\r\n{\"mo\":0}"));
        point_port_at(peer.port());
        // A single answered poll resets the restart count; after that, two failed passes on a dead
        // port are enough to log restart 1 again.
        passes(1);
    }
    EXPECT_EQ(counters.restarts, 0);
    point_port_at(LoopbackPeer::dead_port());
    passes(2);
    EXPECT_EQ(count_lines(vo_log(), "bat lai lan 1\n"), 2);
}

// Keep-awake is on only when the setting allows it and the reply's chay is non-zero. When /vo/song
// answers 503, the watchdog falls back to a second request, counts the poll as answered and
// reports no count. A reply that is not JSON counts as a failure, reports nothing and leaves the
// seeded 99 in place.
TEST_F(Watchdog, PollOutcomes) {
    struct Case {
        const char* name;
        std::string alive_reply;  // reply to /vo/song; /may-nay always answers
        bool keep_awake;
        bool answered;
        uint64_t open_profiles;
        const char* report;  // nullptr: nothing reported
        bool awake;
    };
    const Case cases[] = {
        {"busy, allowed", "HTTP/1.0 200 OK\r\n\r\n{\"mo\":3,\"chay\":2}", true, true, 3, "open profiles 3", true},
        {"busy, not allowed", "HTTP/1.0 200 OK\r\n\r\n{\"mo\":1,\"chay\":2}", false, true, 1, "open profiles 1", false},
        {"idle", "HTTP/1.0 200 OK\r\n\r\n{\"mo\":1,\"chay\":0}", true, true, 1, "open profiles 1", false},
        {"no mo", "HTTP/1.0 200 OK\r\n\r\n{\"chay\":1}", true, true, 0, "open profiles 0", true},
        {"only /may-nay", "HTTP/1.0 503 Ban\r\n\r\n", true, true, 99, "open profiles none", false},
        {"not JSON", "HTTP/1.0 200 OK\r\n\r\nxin chao", true, false, 99, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellSettings s = load_settings(paths_);
        s.keep_awake = c.keep_awake;
        save_settings(paths_, s);
        LoopbackPeer peer([&](const std::string& req) {
            return Answer{req.rfind("GET /vo/song ", 0) == 0 ? c.alive_reply : "HTTP/1.0 200 OK\r\n\r\n{}"};
        });
        point_port_at(peer.port());
        // Seeding 99 shows which cases write the count and which leave it alone; observer and
        // counters are cleared so every case is judged on its own pass.
        state_.open_profiles = 99;
        observer_.clear();
        counters = {};
        passes(1);
        EXPECT_EQ(counters.failures, c.answered ? 0 : 1);
        EXPECT_EQ(state_.open_profiles.load(), c.open_profiles);
        EXPECT_EQ(observer_.reports(), c.report ? std::vector<std::string>{c.report} : std::vector<std::string>{});
        EXPECT_EQ(link.keep_awake().child_pid().has_value(), c.awake);
        EXPECT_EQ(peer.requests().size(), c.alive_reply.find(" 503 ") != std::string::npos ? 2u : 1u);
    }
}

// Three passes while the runner is stopped, then three with no token. Afterwards failures are
// cleared but restarts are kept, nothing is logged or reported, and the open-profile count is
// reset to kNoCount.
TEST_F(Watchdog, IdlesWhileStoppedOrWithoutToken) {
    counters.failures = 1;
    counters.restarts = 3;
    state_.runner_stopped = true;
    passes(3);
    state_.runner_stopped = false;
    save_settings(paths_, ShellSettings{});
    passes(3);
    EXPECT_EQ(counters.failures, 0);
    EXPECT_EQ(counters.restarts, 3);
    EXPECT_EQ(vo_log(), "");
    EXPECT_TRUE(observer_.reports().empty());
    EXPECT_EQ(state_.open_profiles.load(), kNoCount);
}

class BackgroundThreads : public AppFixture {};

TEST_F(BackgroundThreads, TheWatchdogStartsFirst) {
    start_background_threads(app_);
    EXPECT_EQ(shell_.thread_names(), (std::vector<std::string>{"watchdog", "update-and-runner"}));
}

}  // namespace
}  // namespace vo::testing
