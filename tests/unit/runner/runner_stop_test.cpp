#include <regex>

#include "runner_fixture.h"

namespace vo::testing {
namespace {

using Answer = LoopbackPeer::Answer;

class StopRunner : public RunnerFixture {
protected:
    // The milliseconds of "tat may chay em qua cong ({} ms)", or -1 when the line is absent.
    long long gentle_ms() {
        std::smatch m;
        std::string log = vo_log();
        static const std::regex re("tat may chay em qua cong \\(([0-9]+) ms\\)");
        return std::regex_search(log, m, re) ? std::stoll(m[1]) : -1;
    }
    bool runner_log_has(const std::string& text) {
        return wait_for([&] { return runner_log().find(text) != std::string::npos; });
    }
};

TEST_F(StopRunner, RunnerThatExitsWhenAskedGetsNoTerm) {
    // Real time here: the runner needs it to exit between the 100 ms checks.
    SystemClock real;
    RunnerLink timed{config_, target_, paths_, state_, real, observer_};
    bundle_with_stand_in();
    ASSERT_TRUE(timed.launch().ok());
    ASSERT_TRUE(wait_runner_answers());

    timed.stop();
    long long ms = gentle_ms();
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 8000);
    EXPECT_TRUE(state_.runner_stopped.load());
    EXPECT_FALSE(runner_pid());
    EXPECT_NE(runner_log().find("POST /vo/tat 200"), std::string::npos);
    EXPECT_EQ(runner_log().find("SIGTERM"), std::string::npos);

    // A second stop (the exit event after a quit) does nothing.
    std::string log = vo_log();
    timed.stop();
    EXPECT_EQ(vo_log(), log);
}

TEST_F(StopRunner, RunnerThatStaysGetsTermAfterEightSeconds) {
    bundle_with_stand_in();
    control({{"tat_thoat", false}});
    target_.kill_tool_path = "/bin/kill";  // a profile that sends TERM through a tool
    ASSERT_TRUE(link.launch().ok());
    ASSERT_TRUE(wait_runner_answers());

    link.stop();
    EXPECT_EQ(gentle_ms(), 8000);
    EXPECT_TRUE(runner_log_has("nhan SIGTERM\n"));
    EXPECT_FALSE(runner_pid());
}

TEST_F(StopRunner, SilentRunnerGetsTermAtOnceAndNothingStronger) {
    bundle_with_stand_in();
    control({{"nghe", false}, {"bo_qua_term", true}});
    ASSERT_TRUE(link.launch().ok());
    pid_t pid = *runner_pid();
    ASSERT_TRUE(runner_log_has("khong nghe cong"));

    auto start = clock_.now_steady();
    link.stop();
    EXPECT_EQ(gentle_ms(), -1);
    EXPECT_TRUE(runner_log_has("nhan SIGTERM (bo qua)"));
    // 30 checks 100 ms apart, then the handle goes: the runner lives on.
    EXPECT_EQ(clock_.now_steady() - start, std::chrono::seconds(3));
    EXPECT_FALSE(runner_pid());
    EXPECT_EQ(::kill(pid, 0), 0);
    EXPECT_EQ(count_lines(runner_log(), "SIGTERM"), 1);
}

TEST_F(StopRunner, RunnerFromElsewhereIsPolledUntilItGoes) {
    // Not started by this shell: no handle, so the gentle wait asks /vo/song, then /may-nay,
    // with 1-second limits, until neither answers; no signal can be sent.
    int alive_asks = 0, machines = 0;
    LoopbackPeer peer([&](const std::string& req) {
        const std::string ok = "HTTP/1.0 200 OK\r\n\r\n{}", gone = "HTTP/1.0 503 Het\r\n\r\n";
        if (req.rfind("GET /vo/song ", 0) == 0) return Answer{++alive_asks <= 3 ? ok : gone};
        if (req.rfind("GET /may-nay ", 0) == 0) return Answer{++machines <= 2 ? ok : gone};
        return Answer{ok};
    });
    point_port_at(peer.port());
    link.stop();
    std::vector<std::string> asked;
    for (const auto& r : peer.requests()) asked.push_back(r.substr(0, r.find(" HTTP/1.0")));
    EXPECT_EQ(asked, (std::vector<std::string>{"POST /vo/tat", "GET /vo/song", "GET /vo/song", "GET /vo/song",
                                               "GET /vo/song", "GET /may-nay", "GET /vo/song", "GET /may-nay",
                                               "GET /vo/song", "GET /may-nay"}));
    EXPECT_EQ(gentle_ms(), 600);
}

}  // namespace
}  // namespace vo::testing
