// The diagnostics package: log tails, the header, where the file goes and how a write fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "app/diagnostics.h"
#include "core/settings.h"
#include "fixtures.h"

namespace vo::testing {
namespace {

// log_tail splits on LF, drops a CR that sits right before an LF, keeps the last keep lines and
// joins them with LF without a final ending. A final LF ends the last line rather than starting an
// empty one, so "1\n2\n3\n4\n5\n" is five lines and keep 2 gives "4\n5".
TEST(Diagnostics, LogTail) {
    struct Case {
        const char* what;
        std::string text;
        size_t keep;
        std::string expected;
    };
    // "a\n\n\n" is the line a and two empty lines, so keep 2 joins two empty lines into "\n"; a
    // lone "\n" is one empty line, giving "".
    std::vector<Case> cases = {
        {"empty", "", 3, ""},
        {"fewer lines than kept", "a\nb\n", 3, "a\nb"},
        {"last lines kept", "1\n2\n3\n4\n5\n", 2, "4\n5"},
        {"a last line without an ending counts", "1\n2\n3", 2, "2\n3"},
        {"CRLF endings become LF", "1\r\n2\r\n3\r\n", 2, "2\n3"},
        {"mixed endings", "1\r\n2\n3\r\n", 3, "1\n2\n3"},
        {"a lone CR stays in its line", "a\rb\n", 3, "a\rb"},
        {"empty lines are lines", "a\n\n\n", 2, "\n"},
        {"a single ending", "\n", 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(log_tail(c.text, c.keep), c.expected);
    }
}

// An absent answer prints None and a count prints Some(n); kNoCount gets no text of its own and
// prints as the 64-bit maximum, 18446744073709551615.
TEST(Diagnostics, RunnerAnswer) {
    EXPECT_EQ(runner_answer_text(std::nullopt), "None");
    EXPECT_EQ(runner_answer_text(0), "Some(0)");
    EXPECT_EQ(runner_answer_text(3), "Some(3)");
    EXPECT_EQ(runner_answer_text(kNoCount), "Some(18446744073709551615)");
}

// A non-empty token is replaced by (an), while an empty one stays empty; the window is null until
// set, and a negative x is kept as is. Keys come out in a fixed order, not sorted.
TEST(Diagnostics, TokenIsMaskedOnlyWhenStored) {
    ShellSettings s;
    EXPECT_EQ(masked_settings_text(s),
              R"({"nut":"","token":"","trung_tam":"","ten_mien_du_phong":[],"khay":false,"giu_thuc":true,)"
              R"("thong_bao":true,"cua_so":null})");
    s.node_id = "n-7";
    s.token = "bi-mat-123";
    s.window = WindowGeometry{-10, 20, 1280, 820, true};
    EXPECT_EQ(masked_settings_text(s),
              R"x({"nut":"n-7","token":"(an)","trung_tam":"","ten_mien_du_phong":[],"khay":false,"giu_thuc":true,)x"
              R"("thong_bao":true,"cua_so":{"x":-10,"y":20,"rong":1280,"cao":820,"phong_to":true}})");
}

// Tests that call diagnostics_text and write_diagnostics directly; the expected name is for the
// fixture clock's second 1760000000.
class DiagnosticsFile : public AppFixture {
protected:
    fs::path downloads() const { return home() / "Downloads"; }
    std::string expected_name() const { return "morvessin-chan-doan-1760000000.txt"; }
};

TEST_F(DiagnosticsFile, FreshMachineWithLogs) {
    fs::create_directories(downloads());
    std::string vo;
    for (int i = 1; i <= 305; ++i) vo += "[17] dong " + std::to_string(i) + "\r\n";
    write_text(data_dir() / "logs" / "vo.log", vo);
    write_text(data_dir() / "logs" / "may-chay-vo.log", "runner says hi");
    // A profiler log that is not valid UTF-8 yields an empty section, while the runner log without
    // a final newline is shown whole.
    write_text(data_dir() / "logs" / "vx-profiler.log", "not \xff utf-8\n");

    std::string text = diagnostics_text(app_, std::nullopt);
    std::string vo_tail;
    for (int i = 6; i <= 305; ++i) vo_tail += "[17] dong " + std::to_string(i) + (i < 305 ? "\n" : "");
    EXPECT_EQ(text, "Morvessin - goi chan doan\nvo: 0.1.43\nhe: linux x86_64\n\nthu muc: " + data_dir().string() +
                        "\nmay chay tra loi: None\ncau hinh: "
                        R"({"nut":"","token":"","trung_tam":"","ten_mien_du_phong":[],"khay":false,)"
                        R"("giu_thuc":true,"thong_bao":true,"cua_so":null})"
                        "\n\n===== vo.log =====\n" +
                        vo_tail +
                        "\n\n===== may-chay-vo.log =====\nrunner says hi\n"
                        "\n===== vx-profiler.log =====\n\n");

    // write_diagnostics returns the written path or an error string; the file holds the given text
    // byte for byte.
    auto written = write_diagnostics(app_, text);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, downloads() / expected_name());
    EXPECT_EQ(read_text(*written), text);
}

// Names of the form cau-hinh.json.hong- followed by a number, with or without a further -2, are
// listed; the bare .hong name and the one with an x- prefix are not.
TEST_F(DiagnosticsFile, KeptSettingsFilesAreListedAfterTheLogsWithoutTheirContent) {
    const std::string usual = diagnostics_text(app_, std::nullopt);
    EXPECT_EQ(usual.find("giu lai"), std::string::npos);  // none kept: the usual sections only

    write_text(data_dir() / "cau-hinh.json.hong-1760000000-2", R"({"nut":"n","token":"bi-mat-2"})");
    write_text(data_dir() / "cau-hinh.json.hong-1760000000", "{bi-mat-1");
    write_text(data_dir() / "cau-hinh.json.hong", "not a kept name");
    write_text(data_dir() / "x-cau-hinh.json.hong-1", "nor this");
    // The symlink is listed as itself: its size is the 13 bytes of its target name, cau-hinh.json,
    // not the target's content.
    fs::create_symlink("cau-hinh.json", data_dir() / "cau-hinh.json.hong-1759999999");
    // Converts whole seconds since the epoch to the filesystem clock, so each kept file gets an
    // exact modification second.
    const auto at = [](long long s) { return fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{s}}); };
    fs::last_write_time(data_dir() / "cau-hinh.json.hong-1760000000", at(1760000000));
    fs::last_write_time(data_dir() / "cau-hinh.json.hong-1760000000-2", at(1765584000));
    // fs::last_write_time follows links, so the link's own times are set with utimensat and
    // AT_SYMLINK_NOFOLLOW.
    struct timespec times[2] = {{1759999999, 0}, {1759999999, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (data_dir() / "cau-hinh.json.hong-1759999999").c_str(), times, AT_SYMLINK_NOFOLLOW),
              0);

    // Rows are sorted by name and give the byte size and the UTC modification second; 9 and 30 are
    // the lengths of the two written texts.
    const std::string text = diagnostics_text(app_, std::nullopt);
    // The header and the logs are as they were; the new section closes the package.
    EXPECT_EQ(text, usual +
                        "\n===== cau-hinh.json giu lai =====\n"
                        "cau-hinh.json.hong-1759999999 13 byte 2025-10-09 08:53:19 UTC\n"
                        "cau-hinh.json.hong-1760000000 9 byte 2025-10-09 08:53:20 UTC\n"
                        "cau-hinh.json.hong-1760000000-2 30 byte 2025-12-13 00:00:00 UTC\n");
    EXPECT_EQ(text.find("bi-mat"), std::string::npos);
}

// A file already at the name, 5000 bytes long, is replaced, and a shorter write later in the same
// second leaves no old bytes behind. One second later the name changes.
TEST_F(DiagnosticsFile, SameSecondReplacesTheFile) {
    fs::create_directories(downloads());
    write_text(downloads() / expected_name(), std::string(5000, 'x'));
    ASSERT_TRUE(write_diagnostics(app_, "first"));
    auto again = write_diagnostics(app_, "second");
    ASSERT_TRUE(again);
    EXPECT_EQ(read_text(*again), "second");
    clock_.advance(std::chrono::seconds(1));
    auto later = write_diagnostics(app_, "third");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->filename(), "morvessin-chan-doan-1760000001.txt");
}

TEST_F(DiagnosticsFile, ExportIsPrivateAndNeverWrittenThroughAPlantedLink) {
    ::mode_t old_mask = ::umask(022);
    fs::create_directories(downloads());
    // Another user's trap in a shared folder: the export's name already links to a file the
    // shell's user can write, and the name for the next second links to nowhere yet.
    const fs::path victim = home() / "nan-nhan.txt";
    write_text(victim, "nguyen ven");
    // One link points at an existing file, and the next second's name points at a file that does
    // not exist. Neither target may be written or created, and both exports must end up as regular
    // files at the names.
    fs::create_symlink(victim, downloads() / expected_name());
    fs::create_symlink(home() / "moi-tao.txt", downloads() / "morvessin-chan-doan-1760000001.txt");

    auto written = write_diagnostics(app_, "bi mat");
    clock_.advance(std::chrono::seconds(1));
    auto second = write_diagnostics(app_, "bi mat 2");
    ::umask(old_mask);

    ASSERT_TRUE(written) << written.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(read_text(victim), "nguyen ven");
    EXPECT_FALSE(fs::exists(home() / "moi-tao.txt"));
    for (const fs::path& p : {*written, *second}) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(fs::is_symlink(p));
        EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(read_text(*written), "bi mat");
}

// A clock set an hour before the epoch gives the name second 0, not a negative number.
TEST_F(DiagnosticsFile, ClockBeforeTheEpochNamesSecondZero) {
    clock_.set_system(std::chrono::system_clock::time_point{} - std::chrono::hours(1));
    fs::create_directories(downloads());
    auto written = write_diagnostics(app_, "x");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->filename(), "morvessin-chan-doan-0.txt");
}

TEST_F(DiagnosticsFile, MissingFolderFailsWithTheSystemError) {
    // ~/Downloads is not there; then the desktop names a folder that is gone. Neither is created
    // and nothing goes elsewhere.
    for (bool named : {false, true}) {
        SCOPED_TRACE(named);
        if (named) write_text(home() / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Tai ve\"\n");
        auto written = write_diagnostics(app_, "x");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), "No such file or directory (os error 2)");
        EXPECT_FALSE(fs::exists(downloads()));
        EXPECT_FALSE(fs::exists(home() / "Tai ve"));
        EXPECT_FALSE(fs::exists(data_dir() / expected_name()));
    }
}

// XDG_DOWNLOAD_DIR in the environment points at a regular file; an App is built with that Env, and
// the write fails with ENOTDIR's text.
TEST_F(DiagnosticsFile, FolderThatIsAFileFailsWithTheSystemError) {
    write_text(downloads(), "not a folder");
    Env env = env_;
    env.set("XDG_DOWNLOAD_DIR", downloads().string());
    App app{config_, linux_target(), env, paths_, shell_, shell_, runner_link_, state_, clock_, {"morvessin"}};
    auto written = write_diagnostics(app, "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Not a directory (os error 20)");
}

// An Env holding only XDG_DATA_HOME, with no HOME: the file goes to XDG_DATA_HOME joined with the
// app id passed to Paths.
TEST_F(DiagnosticsFile, WithoutAHomeTheDataDirectory) {
    Env env(std::map<std::string, std::string>{{"XDG_DATA_HOME", (home() / "data").string()}});
    Paths paths(linux_target(), env, "io.morvessin.app");
    App app{config_, linux_target(), env, paths, shell_, shell_, runner_link_, state_, clock_, {"morvessin"}};
    auto written = write_diagnostics(app, "x");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, home() / "data/io.morvessin.app" / expected_name());
}

// The order shown: $HOME/Downloads by default even if absent, then a XDG_DOWNLOAD_DIR line in
// user-dirs.dirs under ~/.config, with $HOME expanded and other lines ignored. XDG_CONFIG_HOME
// moves where that file is read, and the XDG_DOWNLOAD_DIR environment variable wins over the file.
TEST_F(DiagnosticsFile, DownloadsFolderAsTheDesktopNamesIt) {
    const Target& t = linux_target();
    EXPECT_EQ(t.downloads_dir(env_), downloads());  // named by default, though absent
    write_text(home() / ".config" / "user-dirs.dirs",
               "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
               "XDG_DOWNLOAD_DIR=\"$HOME/T\xe1\xba\xa3i v\xe1\xbb\x81\"\n");
    EXPECT_EQ(t.downloads_dir(env_), home() / "T\xe1\xba\xa3i v\xe1\xbb\x81");  // named, even if absent
    Env env = env_;
    env.set("XDG_CONFIG_HOME", (home() / "cfg").string());
    write_text(home() / "cfg" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/srv/tai\"\n");
    EXPECT_EQ(t.downloads_dir(env), fs::path("/srv/tai"));
    env.set("XDG_DOWNLOAD_DIR", "/mnt/dl");
    EXPECT_EQ(t.downloads_dir(env), fs::path("/mnt/dl"));
}

}  // namespace
}  // namespace vo::testing
