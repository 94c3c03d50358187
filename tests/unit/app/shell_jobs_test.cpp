/*
 * These tests drive run_job, which takes a job name and a JSON payload. cai_dat returns the
 * settings view, dat_cai_dat applies switches, then saves, logs, and updates the tray and login
 * item, and hien_cua_so shows the window. The fake shell_ records tray, window and login-item
 * effects, and vo_log holds the logged lines. Within dat_cai_dat the save comes before the login
 * item. The tray follows the switch even when the save fails, and a failing job logs only why
 * nothing was saved.
 */
#include "app/shell_jobs.h"

#include "app/notifications.h"
#include "core/settings.h"
#include "fixtures.h"

namespace vo::testing {
namespace {

using json = nlohmann::json;

class ShellJobs : public AppFixture {
protected:
    CommandReply job(const std::string& name, const json& payload = nullptr) { return run_job(app_, name, payload); }
    // Dumping and reparsing into json drops ordered_json's key order, so the comparison checks
    // values only.
    static json plain(const nlohmann::ordered_json& v) { return json::parse(v.dump()); }
    static json view(bool keep_awake, bool tray, bool notifications, bool login_item) {
        return {{"giu_thuc", keep_awake}, {"khay", tray}, {"thong_bao", notifications}, {"tu_khoi_dong", login_item}};
    }
    // Strips each line up to and including its first "] ", so "[…] doi cai dat vo: null" becomes
    // "doi cai dat vo: null".
    std::vector<std::string> log_messages() {
        std::vector<std::string> out;
        std::istringstream in(vo_log());
        for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find("] ") + 2));
        return out;
    }
    // A folder where the settings file should be: loads give defaults and every save fails.
    void block_saves() {
        fs::remove(settings_file());
        fs::create_directories(settings_file() / "x");
    }
};

TEST_F(ShellJobs, UnknownJobFailsWithItsNameUnchanged) {
    // A trailing space, a change of case, an empty name and an unknown name are all rejected, and
    // the name is echoed byte for byte; no settings file gets created.
    for (const char* name : {"cai_dat ", "CAI_DAT", "", "xoa_het"}) {
        auto r = job(name);
        ASSERT_EQ(r.kind, CommandReply::Kind::Error);
        EXPECT_EQ(r.error, std::string("vo khong biet viec ") + name);
    }
    EXPECT_FALSE(fs::exists(settings_file()));
}

TEST_F(ShellJobs, SettingsViewKeepsItsKeyOrderAndReadsTheLoginItem) {
    ShellSettings s;
    s.keep_awake = false;
    s.tray_enabled = true;
    ASSERT_TRUE(save_settings(paths_, s));
    shell_.login_item = true;
    auto r = job("cai_dat");
    ASSERT_EQ(r.kind, CommandReply::Kind::Value);
    // Dump keeps the view's own key order. A login_error afterwards makes tu_khoi_dong read false
    // while the stored switches are unchanged.
    EXPECT_EQ(r.value.dump(), R"({"giu_thuc":false,"khay":true,"thong_bao":true,"tu_khoi_dong":true})");
    shell_.login_error = "no autostart folder";
    EXPECT_EQ(plain(job("cai_dat").value), view(false, true, true, false));
}

TEST_F(ShellJobs, SwitchingTheTrayOnShowsItSavesLogsAndReplies) {
    auto r = job("dat_cai_dat", {{"khay", true}});
    ASSERT_EQ(r.kind, CommandReply::Kind::Value);
    EXPECT_EQ(plain(r.value), view(true, true, true, false));
    EXPECT_TRUE(shell_.tray);
    ASSERT_EQ(shell_.tray_items.size(), 2u);
    EXPECT_EQ(shell_.tray_items[0].text, "Mở Morvessin");
    EXPECT_EQ(shell_.tray_items[1].text, "Thoát Morvessin");
    EXPECT_EQ(shell_.tooltip, "Morvessin");
    EXPECT_TRUE(load_settings(paths_).tray_enabled);
    EXPECT_EQ(log_messages(), std::vector<std::string>{R"(doi cai dat vo: {"khay":true})"});

    // Asking for the tray again while it is shown must not create a second one.
    job("dat_cai_dat", {{"khay", true}});
    EXPECT_EQ(shell_.trays_created, 1);
}

TEST_F(ShellJobs, SwitchingTheTrayOffRemovesItEvenWhenTheSaveFails) {
    job("dat_cai_dat", {{"khay", true}});
    block_saves();
    auto r = job("dat_cai_dat", {{"khay", false}, {"tu_khoi_dong", true}});
    ASSERT_EQ(r.kind, CommandReply::Kind::Error);
    EXPECT_EQ(r.error, "Is a directory (os error 21)");
    EXPECT_FALSE(shell_.tray);
    // The save failed first: the login item was not touched and no change was logged, only
    // why nothing was saved.
    EXPECT_FALSE(shell_.login_item);
    // The first line comes from the earlier job that switched the tray on; the failing job adds
    // only the "nothing saved" line.
    ASSERT_EQ(log_messages().size(), 2u);
    EXPECT_EQ(log_messages()[1], "cau-hinh.json tam thoi khong doc duoc (Is a directory (os error 21)) - khong luu thay doi");
}

TEST_F(ShellJobs, LoginItemFollowsTheSwitchAfterTheSave) {
    auto r = job("dat_cai_dat", {{"tu_khoi_dong", true}});
    EXPECT_EQ(plain(r.value), view(true, false, true, true));
    EXPECT_TRUE(shell_.login_item);

    shell_.login_error = "cannot write the autostart entry";
    // The login item fails after the save has run, so thong_bao=false stays stored while the job
    // itself reports the error.
    r = job("dat_cai_dat", {{"thong_bao", false}, {"tu_khoi_dong", false}});
    ASSERT_EQ(r.kind, CommandReply::Kind::Error);
    EXPECT_EQ(r.error, "cannot write the autostart entry");
    // The settings saved before the login item failed stay saved; nothing is logged.
    EXPECT_FALSE(load_settings(paths_).notifications_enabled);
    EXPECT_EQ(log_messages(), std::vector<std::string>{R"(doi cai dat vo: {"tu_khoi_dong":true})"});
}

TEST_F(ShellJobs, MembersOfOtherTypesChangeNothingButTheJobStillSavesAndLogs) {
    ShellSettings s;
    s.node_id = "n";
    s.token = "t";
    s.keep_awake = false;
    ASSERT_TRUE(save_settings(paths_, s));
    struct Case {
        json payload;
        const char* logged;
    };
    // Members of the wrong type, a null payload, an array, and unknown keys all leave the switches
    // alone, yet each is logged as its dump. The first case shows the logged object with keys
    // sorted, not in the order they were given.
    const Case cases[] = {
        {{{"khay", "true"}, {"giu_thuc", 1}, {"thong_bao", nullptr}, {"tu_khoi_dong", "yes"}},
         R"(doi cai dat vo: {"giu_thuc":1,"khay":"true","thong_bao":null,"tu_khoi_dong":"yes"})"},
        {nullptr, "doi cai dat vo: null"},
        {json::array({true}), "doi cai dat vo: [true]"},
        {{{"ghi_chu", "Tiếng Việt"}}, R"(doi cai dat vo: {"ghi_chu":"Tiếng Việt"})"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        auto r = job("dat_cai_dat", c.payload);
        EXPECT_EQ(plain(r.value), view(false, false, true, false));
        expected.push_back(c.logged);
    }
    EXPECT_EQ(log_messages(), expected);
    // The saves keep the stored node_id, and the shell receives no calls at all.
    EXPECT_EQ(load_settings(paths_).node_id, "n");
    EXPECT_FALSE(shell_.tray);
    EXPECT_EQ(shell_.calls_copy(), std::vector<std::string>{});
}

TEST_F(ShellJobs, ShowWindowRepliesOkEvenWithoutAWindow) {
    shell_.visible = false;
    shell_.minimized = true;
    EXPECT_EQ(plain(job("hien_cua_so").value), json({{"ok", true}}));
    EXPECT_TRUE(shell_.visible);
    EXPECT_FALSE(shell_.minimized);
    // Even with no window, hien_cua_so still replies ok.
    shell_.window_exists = false;
    EXPECT_EQ(plain(job("hien_cua_so").value), json({{"ok", true}}));
}

TEST_F(ShellJobs, CommandTakesTheJobNameAndAnAbsentPayloadAsNull) {
    // No "tham" key: the payload reaches the job as null and is logged as such.
    auto r = cmd_shell_job(app_, {{"viec", "dat_cai_dat"}});
    EXPECT_EQ(r.kind, CommandReply::Kind::Value);
    EXPECT_EQ(log_messages(), std::vector<std::string>{"doi cai dat vo: null"});
}

}  // namespace
}  // namespace vo::testing
