// Every load-change-save of the settings: a load that could not read the file just now (file
// descriptors used up, an I/O error) never lets the defaults plus one change replace a file that
// may be good. The commands fail with the system's error text, and the log says why.
#include "app/command_table.h"
#include "app/placement.h"
#include "core/os_error.h"
#include "core/settings.h"
#include "fixtures.h"
#include "in_child.h"

namespace vo::testing {
namespace {

using json = nlohmann::json;

class SettingsChange : public AppFixture {
protected:
    const std::string good_ = R"({"nut":"may-1","token":"bi-mat","khay":true})";

    CommandReply call(const char* name, const json& args) {
        const Command* c = find_command(name);
        if (auto bad = check_args(*c, args)) return CommandReply::fail("args: " + *bad);
        return c->handler(app_, args);
    }
    void expect_file_untouched() {
        EXPECT_EQ(read_text(settings_file()), good_);
        for (auto& e : fs::directory_iterator(data_dir()))
            EXPECT_EQ(e.path().filename().string().find("cau-hinh.json.hong-"), std::string::npos) << e.path();
    }
};

TEST_F(SettingsChange, CommandsOutOfDescriptorsFailAndLeaveTheFile) {
    struct Case {
        const char* command;
        json args;
    };
    const Case cases[] = {
        {"luu_may", {{"nut", "may-2"}, {"token", "moi"}}},
        {"luu_ten_mien", {{"ds", {"https://b.morvessin.test"}}}},
        {"vo_viec", {{"viec", "dat_cai_dat"}, {"tham", {{"giu_thuc", false}}}}},
    };
    const std::string emfile = os_error_text(EMFILE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        write_text(settings_file(), good_);
        int code = exit_code_of_child([&] {
            use_up_descriptors();
            CommandReply r = call(c.command, c.args);
            if (r.kind != CommandReply::Kind::Error) return 1;
            return r.error == emfile ? 0 : 2;
        });
        EXPECT_EQ(code, 0);
        expect_file_untouched();
    }
}

TEST_F(SettingsChange, APlacementSaveAfterALoadThatCouldNotReadLeavesTheFile) {
    write_text(settings_file(), good_);
    shell_.size = Size{1000, 700};
    shell_.position = Point{40, 50};
    // What a close request read when the read itself failed: the defaults.
    const SettingsLoad failed{ShellSettings{}, SettingsFileState::Unreadable, os_error_text(EIO)};
    save_window_geometry(app_, failed);
    expect_file_untouched();
    EXPECT_NE(vo_log().find("cau-hinh.json tam thoi khong doc duoc (Input/output error (os error 5)) - khong luu thay doi"),
              std::string::npos)
        << vo_log();

    // Out of descriptors, as the close request runs it: its load, then the placement save.
    int code = exit_code_of_child([&] {
        use_up_descriptors();
        save_window_geometry(app_, read_settings(paths_));
        return 0;
    });
    EXPECT_EQ(code, 0);
    expect_file_untouched();

    // The same save after a load that worked stores the placement and keeps the rest.
    save_window_geometry(app_, read_settings(paths_));
    ShellSettings now = load_settings(paths_);
    EXPECT_EQ(now.token, "bi-mat");
    EXPECT_TRUE(now.tray_enabled);
    EXPECT_EQ(now.window, (WindowGeometry{40, 50, 1000, 700, false}));
}

TEST_F(SettingsChange, AFileThatDoesNotParseIsStillKeptAsideAndReplaced) {
    write_text(settings_file(), "{broken");
    auto r = call("luu_ten_mien", {{"ds", {"https://b.morvessin.test"}}});
    EXPECT_EQ(r.kind, CommandReply::Kind::Value) << r.error;
    EXPECT_EQ(load_settings(paths_).backup_domains, std::vector<std::string>{"https://b.morvessin.test"});
    EXPECT_EQ(read_text(data_dir() / "cau-hinh.json.hong-1760000000"), "{broken");
}

}  // namespace
}  // namespace vo::testing
