// The diagnostics command end to end: the runner's answer, the settings, the logs and the file.
#include "app/diagnostics.h"
#include "app/command_table.h"
#include "app_runner_fixture.h"

namespace vo::testing {
namespace {

// Runs the export the way the app does: the command is found by name in the command table and
// called with an empty argument object. The constructor creates ~/Downloads so the write has its
// folder unless a test removes it.
class DiagnosticsExport : public AppRunnerFixture {
protected:
    DiagnosticsExport() { fs::create_directories(home() / "Downloads"); }
    CommandReply export_now() { return find_command("xuat_chan_doan")->handler(app, nlohmann::json::object()); }
    // The name carries the fixture clock's second, 1760000000; no test here moves the clock, so
    // each expects this one path.
    fs::path expected_file() const { return home() / "Downloads/morvessin-chan-doan-1760000000.txt"; }
    // Builds the fixed opening lines; runner is the runner answer as runner_answer_text prints it,
    // and settings is the masked settings JSON.
    std::string header(const std::string& runner, const std::string& settings) const {
        return "Morvessin - goi chan doan\nvo: 0.1.43\nhe: linux x86_64\n\nthu muc: " + data_dir().string() +
               "\nmay chay tra loi: " + runner + "\ncau hinh: " + settings + "\n";
    }
};

TEST_F(DiagnosticsExport, FreshMachine) {
    // Without a settings file the defaults are shown, and with no runner launched the answer is
    // None.
    fs::remove(settings_file());
    auto reply = export_now();
    ASSERT_EQ(reply.kind, CommandReply::Kind::Value) << reply.error;
    EXPECT_EQ(reply.value, expected_file().string());
    EXPECT_EQ(read_text(expected_file()),
              header("None",
                     R"({"nut":"","token":"","trung_tam":"","ten_mien_du_phong":[],"khay":false,"giu_thuc":true,)"
                     R"("thong_bao":true,"cua_so":null})") +
                  "\n===== vo.log =====\n\n"
                  "\n===== may-chay-vo.log =====\n\n"
                  "\n===== vx-profiler.log =====\n\n");
    EXPECT_EQ(vo_log(), "");  // the export writes nothing to the shell log
}

TEST_F(DiagnosticsExport, RegisteredMachineWithALiveRunner) {
    ShellSettings s = load_settings(paths_);
    s.backup_domains = {"https://du-phong.morvessin.test"};
    s.window = WindowGeometry{10, 20, 1000, 700, false};
    save_settings(paths_, s);
    control({{"mo", 3}});
    bundle_with_stand_in();
    ASSERT_TRUE(app.runner.launch().ok());
    ASSERT_TRUE(wait_runner_answers());
    // Zeroing the shared count after launch means the 3 checked below can only come from the probe
    // the export itself makes.
    state_.open_profiles = 0;

    auto reply = export_now();
    ASSERT_EQ(reply.kind, CommandReply::Kind::Value) << reply.error;
    EXPECT_EQ(reply.value, expected_file().string());
    EXPECT_EQ(state_.open_profiles.load(), 3u);  // the probe refreshed the count

    // Taken after the export so the runner log already holds the probe's request; the profiler
    // section is expected to be this tail of up to 600 lines.
    std::string runner_tail = log_tail(runner_log(), 600);
    EXPECT_NE(runner_tail.find("GET /vo/song 200"), std::string::npos);
    EXPECT_EQ(read_text(expected_file()),
              header("Some(3)",
                     R"x({"nut":"nut-1","token":"(an)","trung_tam":"https://app.morvessin.test//",)x"
                     R"x("ten_mien_du_phong":["https://du-phong.morvessin.test"],"khay":false,"giu_thuc":true,)x"
                     R"x("thong_bao":true,"cua_so":{"x":10,"y":20,"rong":1000,"cao":700,"phong_to":false}})x") +
                  "\n===== vo.log =====\n[1760000000] bat may chay pid " + std::to_string(*runner_pid()) + "\n" +
                  "\n===== may-chay-vo.log =====\n\n" +
                  "\n===== vx-profiler.log =====\n" + runner_tail + "\n");
    // The stored token never reaches the file: the settings line shows only its mask.
    EXPECT_EQ(read_text(expected_file()).find("token-1"), std::string::npos);
}

TEST_F(DiagnosticsExport, FailedWriteIsTheCommandsError) {
    // The OS error text becomes the reply's error as is.
    fs::remove_all(home() / "Downloads");
    auto reply = export_now();
    EXPECT_EQ(reply.kind, CommandReply::Kind::Error);
    EXPECT_EQ(reply.error, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vo::testing
