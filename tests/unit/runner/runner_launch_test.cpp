#include "runner/runner_env.h"

#include <thread>

#include "runner_fixture.h"

namespace vo::testing {
namespace {

TEST(RunnerEnvironment, OrderAndCenterAddress) {
    ShellSettings s;
    s.node_id = " n ";
    s.token = "t";
    ShellConfig config = core_test_config();
    struct Case {
        const char* center;
        const char* url;
    };
    for (Case c : {Case{"https://a.example.com///", "https://a.example.com"}, Case{"///", ""},
                   Case{"", "https://app.morvessin.test"}, Case{"https://a.example.com/x", "https://a.example.com/x"}}) {
        SCOPED_TRACE(c.center);
        s.center = c.center;
        auto env = runner_environment(s, config, "/data/dir", "k");
        std::vector<std::pair<std::string, std::string>> expected = {
            {"VX_TRUNG_TAM_URL", c.url}, {"VX_NUT", " n "},       {"VX_TOKEN", "t"},       {"VX_HOME", "/data/dir"},
            {"VX_THEO_CHA", "1"},        {"VX_APP_BAN", "0.1.43"}, {"VX_KHOA_VO", "k"},
        };
        EXPECT_EQ(env, expected);
    }
}

class LaunchRunner : public RunnerFixture {};

TEST_F(LaunchRunner, TwoRacingLaunchesStartOneRunner) {
    bundle_with_stand_in();
    Status a, b;
    std::thread t1([&] { a = link.launch(); });
    std::thread t2([&] { b = link.launch(); });
    t1.join();
    t2.join();
    EXPECT_TRUE(a.ok()) << a.error();
    EXPECT_TRUE(b.ok()) << b.error();
    ASSERT_TRUE(runner_pid());
    EXPECT_EQ(vo_log(), "[1760000000] bat may chay pid " + std::to_string(*runner_pid()) + "\n");
    EXPECT_EQ(observer_.count("launched"), 1);

    // The runner got its environment: it writes its port where the shell looks, and it accepts
    // the shell key.
    ASSERT_TRUE(wait_runner_answers());
    // The runner logs a request after it has answered it: its line may still be on its way.
    wait_for([&] { return runner_log().find("GET /vo/song 200") != std::string::npos; }, std::chrono::seconds(10));
    std::string log = runner_log();
    EXPECT_NE(log.find("nut=nut-1 trung_tam=https://app.morvessin.test ban=0.1.43 theo_cha=1"), std::string::npos)
        << log;
    EXPECT_NE(log.find("GET /vo/song 200"), std::string::npos) << log;
    EXPECT_EQ(log.find("khoa vo sai"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(data_dir() / "logs/may-chay-vo.log"));

    // A third launch finds it running; stop_started is cleared by every launch.
    state_.stop_started = true;
    EXPECT_TRUE(link.launch().ok());
    EXPECT_FALSE(state_.stop_started.load());
    EXPECT_EQ(observer_.count("launched"), 1);
}

TEST_F(LaunchRunner, RunnerLeadsAProcessGroupOfItsOwn) {
    // Ctrl+C and a terminal's hang-up go to the shell's process group; the shell's close flow
    // answers them, and the runner must still be there to be asked.
    bundle_with_stand_in();
    ASSERT_TRUE(link.launch().ok());
    pid_t pid = *runner_pid();
    EXPECT_EQ(::getpgid(pid), pid);
    EXPECT_NE(::getpgid(pid), ::getpgid(0));
}

TEST_F(LaunchRunner, StartsNothingWithoutTokenWhileQuittingOrWhenSomethingAnswers) {
    bundle_with_stand_in();
    save_settings(paths_, ShellSettings{});
    EXPECT_TRUE(link.launch().ok());

    ShellSettings creds;
    creds.token = "t";
    save_settings(paths_, creds);

    // A quit has stopped the runner (or is about to): no new one, and the stop stays done.
    state_.quitting = true;
    state_.stop_started = true;
    EXPECT_TRUE(link.launch().ok());
    EXPECT_TRUE(state_.stop_started.load());
    state_.quitting = false;

    LoopbackPeer other(LoopbackPeer::replying("HTTP/1.0 200 OK\r\n\r\n{\"mo\":4}"));
    point_port_at(other.port());
    EXPECT_TRUE(link.launch().ok());
    EXPECT_EQ(state_.open_profiles.load(), 4u);

    EXPECT_FALSE(runner_pid());
    EXPECT_EQ(vo_log(), "");
    EXPECT_TRUE(observer_.reports().empty());
}

TEST_F(LaunchRunner, ErrorTexts) {
    // No Node next to the executable.
    fs::create_directories(bundle_dir());
    target_.exe = bundle_dir() / "morvessin";
    auto missing = link.launch();
    EXPECT_EQ(missing.error(), "thieu Node dong kem (" + (bundle_dir() / "node").string() + ")");

    // The executable's path is unknown, or has no folder.
    target_.exe = err("No such file or directory (os error 2)");
    EXPECT_EQ(link.launch().error(), "No such file or directory (os error 2)");
    target_.exe = fs::path("morvessin");
    EXPECT_EQ(link.launch().error(), "khong xac dinh duoc thu muc app");
    EXPECT_EQ(vo_log(), "");  // none of these is logged

    // A Node that cannot be started: logged and returned.
    write_text(bundle_dir() / "node", "not a program");
    target_.exe = bundle_dir() / "morvessin";
    auto spawn = link.launch();
    EXPECT_EQ(spawn.error(), "khong bat duoc may chay: Permission denied (os error 13)");
    EXPECT_EQ(vo_log(), "[1760000000] khong bat duoc may chay: Permission denied (os error 13)\n");
    EXPECT_TRUE(observer_.reports().empty());
}

TEST_F(LaunchRunner, PoisonedSlotIsReported) {
    bundle_with_stand_in();
    try {
        auto lock = state_.runner.lock();
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(link.launch().error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace vo::testing
