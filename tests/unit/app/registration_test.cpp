// Registering the machine (luu_may, xem_may) with the stand-in runner started from the source tree.
#include <sys/wait.h>

#include "app/identity_commands.h"
#include "app/registration.h"
#include "app/command_table.h"
#include "app_runner_fixture.h"

namespace vo::testing {
namespace {

using json = nlohmann::json;

class Registration : public AppRunnerFixture {
protected:
    // Real time: a stopped runner needs it to exit between the stop's checks.
    SystemClock real_;
    // real_ must be declared above this line because members are initialized in declaration order
    // and timed_link_ is built from it; timed_ below is built from timed_link_ for the same
    // reason.
    RunnerLink timed_link_{config_, target_, paths_, state_, real_, reports_};
    // Every runner action in this file goes through timed_, not the fixture's own app, so
    // launches, stops and restarts all run against real_; shell_ fills two of its constructor
    // slots.
    App timed_{config_, target_, env_, paths_, shell_, shell_, timed_link_, state_, real_, {"morvessin"}};

    pid_t start_runner() {
        if (!fs::exists(fs::symlink_status(bundle_dir() / "node"))) bundle_with_stand_in();
        EXPECT_TRUE(timed_.runner.launch().ok());
        EXPECT_TRUE(wait_runner_answers());
        return runner_pid().value_or(-1);
    }
    // Mirrors the window's path: check_args runs first, and a bad argument comes back as a failure
    // prefixed "args: " without the handler ever running.
    CommandReply call(const json& args) {
        const Command* c = find_command("luu_may");
        if (auto bad = check_args(*c, args)) return CommandReply::fail("args: " + *bad);
        return c->handler(timed_, args);
    }
    // Signal 0 delivers nothing and only tests whether the pid can be signalled; a non-zero result
    // is taken to mean the process is gone.
    static bool gone(pid_t pid) { return ::kill(pid, 0) != 0; }
};

// Node and token match the stored registration and only trungTam differs. The runner must keep its
// pid, see no stop request, and log exactly one start, while the new center still reaches the
// file.
TEST_F(Registration, SameCredentialsKeepTheRunnerAndRewriteTheFile) {
    pid_t pid = start_runner();
    auto reply = call({{"nut", "nut-1"}, {"token", "token-1"}, {"trungTam", "https://b.morvessin.test"}});
    EXPECT_EQ(reply.kind, CommandReply::Kind::Value) << reply.error;
    EXPECT_TRUE(reply.value.is_null());
    EXPECT_EQ(runner_pid(), pid);
    EXPECT_EQ(runner_log().find("POST /vo/tat"), std::string::npos);
    EXPECT_EQ(count_lines(runner_log(), "bat dau pid="), 1);
    ShellSettings s = load_settings(paths_);
    EXPECT_EQ(s.center, "https://b.morvessin.test");
    EXPECT_FALSE(state_.runner_stopped.load());
}

TEST_F(Registration, ChangedCredentialsStopTheRunnerAndStartANewOne) {
    struct Case {
        const char* what;
        json args;
    };
    // Token changed alone, or node changed with trungTam given as null; both must count as a
    // changed registration.
    for (const Case& c : {Case{"new token", {{"nut", "nut-1"}, {"token", "token-2"}}},
                          Case{"new node", {{"nut", "nut-2"}, {"token", "token-1"}, {"trungTam", nullptr}}}}) {
        SCOPED_TRACE(c.what);
        // Each case starts from no runner and an empty runner log, so the log checks below see
        // only this case's stop and start.
        end_runners();
        std::error_code ec;
        fs::remove(data_dir() / "logs/vx-profiler.log", ec);
        // Rewrites the stored registration to nut-1/token-1 so both cases differ from the same
        // baseline; tray_enabled is set so the check at the end can show unrelated settings
        // survive the save.
        ShellSettings stored = load_settings(paths_);
        stored.node_id = "nut-1";
        stored.token = "token-1";
        stored.tray_enabled = true;
        save_settings(paths_, stored);
        pid_t old_pid = start_runner();

        auto reply = call(c.args);
        EXPECT_EQ(reply.kind, CommandReply::Kind::Value) << reply.error;
        EXPECT_TRUE(reply.value.is_null());

        // The old runner was asked to stop and went; a new one runs with the new registration.
        EXPECT_TRUE(gone(old_pid));
        ASSERT_TRUE(runner_pid());
        EXPECT_NE(*runner_pid(), old_pid);
        EXPECT_FALSE(state_.runner_stopped.load());
        EXPECT_TRUE(wait_runner_answers());
        std::string log = runner_log();
        EXPECT_NE(log.find("POST /vo/tat 200"), std::string::npos) << log;
        // No trungTam (absent or null): the default origin.
        std::string expected_start = "nut=" + c.args["nut"].get<std::string>() + " trung_tam=https://app.morvessin.test";
        EXPECT_NE(log.find(expected_start, log.find("POST /vo/tat")), std::string::npos) << log;

        ShellSettings s = load_settings(paths_);
        EXPECT_EQ(s.node_id, c.args["nut"]);
        EXPECT_EQ(s.token, c.args["token"]);
        // Both an absent and a null trungTam are stored as an empty center.
        EXPECT_EQ(s.center, "");
        EXPECT_TRUE(s.tray_enabled);  // the other settings keep their values
    }
}

// Empty settings hold no node or token, so there is no earlier registration and no runner to stop.
// The call must start one without setting runner_stopped and without logging a stop.
TEST_F(Registration, FirstRegistrationStopsNothing) {
    save_settings(paths_, ShellSettings{});
    bundle_with_stand_in();
    auto reply = call({{"nut", "nut-9"}, {"token", "token-9"}});
    EXPECT_EQ(reply.kind, CommandReply::Kind::Value) << reply.error;
    EXPECT_FALSE(state_.runner_stopped.load());
    EXPECT_TRUE(wait_runner_answers());
    EXPECT_NE(runner_log().find("nut=nut-9 "), std::string::npos);
    EXPECT_EQ(vo_log().find("tat may chay"), std::string::npos);
}

// Saving comes before launching: a launch failure still leaves the new center in the file, while a
// save failure ends the command before any launch. In both cases the error text is passed back
// unchanged.
TEST_F(Registration, ErrorsArePassedOnUnchanged) {
    // Launch error: no Node in the bundle; the settings are saved all the same.
    fs::create_directories(bundle_dir());
    target_.exe = bundle_dir() / "morvessin";
    auto reply = call({{"nut", "nut-1"}, {"token", "token-1"}, {"trungTam", "https://c.morvessin.test"}});
    EXPECT_EQ(reply.kind, CommandReply::Kind::Error);
    EXPECT_EQ(reply.error, "thieu Node dong kem (" + (bundle_dir() / "node").string() + ")");
    EXPECT_EQ(load_settings(paths_).center, "https://c.morvessin.test");

    // Save error: the file's place is taken by a folder; nothing is launched.
    bundle_with_stand_in();
    // The file is removed first so a folder can take its path; the save then fails with the
    // system's text for writing to a directory.
    fs::remove(settings_file());
    fs::create_directories(settings_file() / "x");
    reply = call({{"nut", "nut-1"}, {"token", "token-2"}});
    EXPECT_EQ(reply.kind, CommandReply::Kind::Error);
    EXPECT_EQ(reply.error, "Is a directory (os error 21)");
    EXPECT_FALSE(runner_pid());
}

// Each field in turn is made one byte too long while the others stay valid. The stored settings
// must compare equal to before and no runner may start; the last two checks pin the boundary at
// exactly kMaxRegistrationField bytes.
TEST_F(Registration, OversizedFieldsAreRefusedAndNothingIsStored) {
    ShellSettings before;
    before.node_id = "nut-1";
    before.token = "token-1";
    before.center = "https://a.morvessin.test";
    ASSERT_TRUE(save_settings(paths_, before));
    const std::string big(kMaxRegistrationField + 1, 'x');
    const json fine{{"nut", "nut-2"}, {"token", "token-2"}, {"trungTam", "https://b.morvessin.test"}};
    for (const char* key : {"nut", "token", "trungTam"}) {
        SCOPED_TRACE(key);
        json args = fine;
        args[key] = big;
        auto reply = call(args);
        EXPECT_EQ(reply.kind, CommandReply::Kind::Error);
        EXPECT_EQ(reply.error, std::string(key) + " dai qua 65536 byte");
        EXPECT_EQ(load_settings(paths_), before);
    }
    EXPECT_FALSE(runner_pid());
    EXPECT_TRUE(check_registration_field("nut", std::string(kMaxRegistrationField, 'x')));
    EXPECT_FALSE(check_registration_field("nut", std::string(kMaxRegistrationField + 1, 'x')));
}

TEST_F(Registration, ALongTokenIsStoredWholeAndReachesTheRunnerWhole) {
    save_settings(paths_, ShellSettings{});
    bundle_with_stand_in();
    std::string token(20000, 't');
    // Marks every 97th byte with a letter so a truncated or shifted token would not match. For
    // example, index 194 gets 'a' + 194 % 26 = 'm'.
    for (size_t i = 0; i < token.size(); i += 97) token[i] = static_cast<char>('a' + i % 26);
    auto reply = call({{"nut", "nut-9"}, {"token", token}});
    EXPECT_EQ(reply.kind, CommandReply::Kind::Value) << reply.error;
    EXPECT_EQ(load_settings(paths_).token, token);
    ASSERT_TRUE(wait_runner_answers());
    ASSERT_TRUE(runner_pid());
    const std::string environ = read_text("/proc/" + std::to_string(*runner_pid()) + "/environ");
    // /proc/<pid>/environ holds NUL-separated entries, so a match ending in '\0' shows the whole
    // token arrived with nothing cut or appended.
    EXPECT_NE(environ.find(std::string("VX_TOKEN=") + token + '\0'), std::string::npos);
}

// Node_id is still nut-1 afterwards, so neither rejected call reached the handler's save.
TEST_F(Registration, ArgumentsAreCheckedBeforeTheHandler) {
    EXPECT_EQ(call({{"token", "t"}}).error, "args: invalid args `nut` for command `luu_may`: missing required key nut");
    EXPECT_EQ(call({{"nut", "n"}, {"token", "t"}, {"trungTam", 5}}).error,
              "args: invalid args `trungTam` for command `luu_may`: expected a string");
    EXPECT_EQ(load_settings(paths_).node_id, "nut-1");
}

// Returns every setting, the token included, in a fixed key order. Once the file is removed, the
// same command gives empty node, token and center with the other fields at their defaults.
TEST_F(Registration, ShowRegistrationGivesTheWholeSettingsTokenIncluded) {
    const Command* c = find_command("xem_may");
    ASSERT_TRUE(c);
    auto reply = c->handler(app, json::object());
    EXPECT_EQ(reply.value.dump(),
              R"({"nut":"nut-1","token":"token-1","trung_tam":"https://app.morvessin.test//","ten_mien_du_phong":[],)"
              R"("khay":false,"giu_thuc":true,"thong_bao":true,"cua_so":null})");

    fs::remove(settings_file());
    EXPECT_EQ(c->handler(app, json::object()).value.dump(),
              R"({"nut":"","token":"","trung_tam":"","ten_mien_du_phong":[],"khay":false,"giu_thuc":true,)"
              R"("thong_bao":true,"cua_so":null})");
}

}  // namespace
}  // namespace vo::testing
