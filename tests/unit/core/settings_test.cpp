/*
 * Checks the settings file. load_settings parses a strict JSON object: nut and token are required,
 * known keys must have exact types, unknown keys are skipped, and duplicates or extra bytes are
 * refused. Any fault gives all the defaults and leaves the file untouched. save_settings writes a
 * fixed ten-key layout that readers never see half written, keeps the folder 0700 and the file
 * 0600, and moves a file that did not load aside before replacing it. read_settings and
 * load_settings_to_change report the file as missing, loaded, invalid or unreadable, and only an
 * unreadable file blocks a change.
 */
#include "core/settings.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "core/os_error.h"
#include "home_fixture.h"
#include "in_child.h"

namespace vo::testing {
namespace {

// A true defaults flag means the whole file falls back to ShellSettings{}, not just the bad field.
// For example, khay given as a string loses the valid nut and token too.
struct LoadCase {
    const char* name;
    std::string text;
    bool defaults;  // the whole file falls back to the defaults
};

class SettingsFile : public HomeFixture {};

TEST_F(SettingsFile, LoadRulesTable) {
    // A valid file that the trailing-text, two-values and byte-order-mark cases build on.
    const std::string good = R"({"nut":"n1","token":"t1","khay":true})";
    // Numbers in cua_so must be JSON integers in range: x and y fit int32, while rong and cao fit
    // uint32 (4294967295 passes, -3 fails). Even 1.0 is refused, and so is a repeated key, known
    // or inside cua_so.
    const LoadCase cases[] = {
        {"only nut and token", R"({"nut":"n","token":"t"})", false},
        {"all keys", R"({"nut":"n","token":"t","trung_tam":"https://a.b","ten_mien_du_phong":["x"],"khay":true,
                         "giu_thuc":false,"thong_bao":false,"cua_so":{"x":-5,"y":7,"rong":1000,"cao":700}})",
         false},
        {"unknown key of any type is skipped", R"({"nut":"n","token":"t","la":{"x":[1,2]},"la":3})", false},
        {"whitespace around", " \n\t{\"nut\":\"n\",\"token\":\"t\"}\r\n ", false},
        {"cua_so null", R"({"nut":"n","token":"t","cua_so":null})", false},
        {"int32 extremes", R"({"nut":"n","token":"t","cua_so":{"x":-2147483648,"y":2147483647,"rong":4294967295,"cao":0}})",
         false},
        {"missing token", R"({"nut":"n","khay":true})", true},
        {"missing nut", R"({"token":"t","khay":true})", true},
        {"token not a string", R"({"nut":"n","token":5})", true},
        {"khay as string", R"({"nut":"n","token":"t","khay":"true"})", true},
        {"negative rong", R"({"nut":"n","token":"t","cua_so":{"x":1,"y":2,"rong":-3,"cao":4}})", true},
        {"cua_so without cao", R"({"nut":"n","token":"t","cua_so":{"x":1,"y":2,"rong":3}})", true},
        {"x out of int32", R"({"nut":"n","token":"t","cua_so":{"x":2147483648,"y":2,"rong":3,"cao":4}})", true},
        {"fractional y", R"({"nut":"n","token":"t","cua_so":{"x":1,"y":2.5,"rong":3,"cao":4}})", true},
        {"integral float", R"({"nut":"n","token":"t","cua_so":{"x":1.0,"y":2,"rong":3,"cao":4}})", true},
        {"phong_to not bool", R"({"nut":"n","token":"t","cua_so":{"x":1,"y":2,"rong":3,"cao":4,"phong_to":1}})", true},
        {"backup origin not a string", R"({"nut":"n","token":"t","ten_mien_du_phong":["a",1]})", true},
        {"duplicate known key", R"({"nut":"n","token":"t","khay":true,"khay":true})", true},
        {"duplicate key in cua_so", R"({"nut":"n","token":"t","cua_so":{"x":1,"x":1,"y":2,"rong":3,"cao":4}})", true},
        {"byte-order mark", "\xEF\xBB\xBF" + good, true},
        {"trailing text", good + " x", true},
        {"two values", good + good, true},
        {"not an object", R"(["nut","token"])", true},
        {"malformed", R"({"nut":"n","token":"t",})", true},
        {"invalid UTF-8", "{\"nut\":\"\xC3\x28\",\"token\":\"t\"}", true},
        {"empty file", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, so no case depends on an earlier one.
        write_text(settings_file(), c.text);
        ShellSettings s = load_settings(paths_);
        if (c.defaults) {
            EXPECT_EQ(s, ShellSettings{});
        } else {
            EXPECT_EQ(s.node_id, "n");
            EXPECT_EQ(s.token, "t");
        }
        // Loading never touches the file.
        EXPECT_EQ(read_text(settings_file()), c.text);
    }
}

TEST_F(SettingsFile, MissingFileGivesDefaults) {
    // The defaults are not all off: keep_awake and notifications_enabled start true, tray_enabled
    // false, and there is no window.
    ShellSettings s = load_settings(paths_);
    EXPECT_TRUE(s.node_id.empty() && s.token.empty() && s.center.empty() && s.backup_domains.empty());
    EXPECT_FALSE(s.tray_enabled);
    EXPECT_TRUE(s.keep_awake);
    EXPECT_TRUE(s.notifications_enabled);
    EXPECT_FALSE(s.window);
}

TEST_F(SettingsFile, FieldsLoadWithTheirValues) {
    write_text(settings_file(), R"({"nut":"n","token":"t","trung_tam":"https://c.morvessin.test",
        "ten_mien_du_phong":["https://a","https://b"],"khay":true,"giu_thuc":false,"thong_bao":false,
        "cua_so":{"x":-1500,"y":100,"rong":1200,"cao":800}})");
    ShellSettings s = load_settings(paths_);
    EXPECT_EQ(s.center, "https://c.morvessin.test");
    EXPECT_EQ(s.backup_domains, (std::vector<std::string>{"https://a", "https://b"}));
    EXPECT_TRUE(s.tray_enabled);
    EXPECT_FALSE(s.keep_awake);
    EXPECT_FALSE(s.notifications_enabled);
    ASSERT_TRUE(s.window);
    // A negative x loads as it stands, and cua_so without phong_to loads as not maximized.
    EXPECT_EQ(*s.window, (WindowGeometry{-1500, 100, 1200, 800, false}));
}

TEST_F(SettingsFile, DefaultsSaveAsTenLines) {
    // Every key is written even at its default, in a fixed order, indented by two spaces, with no
    // trailing newline. A missing window is written as null.
    ASSERT_TRUE(save_settings(paths_, ShellSettings{}));
    EXPECT_EQ(read_text(settings_file()),
              "{\n"
              "  \"nut\": \"\",\n"
              "  \"token\": \"\",\n"
              "  \"trung_tam\": \"\",\n"
              "  \"ten_mien_du_phong\": [],\n"
              "  \"khay\": false,\n"
              "  \"giu_thuc\": true,\n"
              "  \"thong_bao\": true,\n"
              "  \"cua_so\": null\n"
              "}");
}

TEST_F(SettingsFile, FullSaveFormatAndRoundTrip) {
    ShellSettings s;
    s.node_id = "nút \"1\"\\";
    s.token = std::string("t\x01\n", 3);
    s.backup_domains = {"https://a.morvessin.test", "https://b.morvessin.test"};
    s.tray_enabled = true;
    s.window = WindowGeometry{-3, 4, 900, 600, true};
    ASSERT_TRUE(save_settings(paths_, s));
    EXPECT_EQ(read_text(settings_file()),
              "{\n"
              "  \"nut\": \"nút \\\"1\\\"\\\\\",\n"
              "  \"token\": \"t\\u0001\\n\",\n"
              "  \"trung_tam\": \"\",\n"
              "  \"ten_mien_du_phong\": [\n"
              "    \"https://a.morvessin.test\",\n"
              "    \"https://b.morvessin.test\"\n"
              "  ],\n"
              "  \"khay\": true,\n"
              "  \"giu_thuc\": true,\n"
              "  \"thong_bao\": true,\n"
              "  \"cua_so\": {\n"
              "    \"x\": -3,\n"
              "    \"y\": 4,\n"
              "    \"rong\": 900,\n"
              "    \"cao\": 600,\n"
              "    \"phong_to\": true\n"
              "  }\n"
              "}");
    EXPECT_EQ(load_settings(paths_), s);
    // compact_settings uses the same escaping and key order with no whitespace at all.
    EXPECT_EQ(compact_settings(s),
              R"({"nut":"nút \"1\"\\","token":"t\u0001\n","trung_tam":"","ten_mien_du_phong":["https://a.morvessin.test",)"
              R"("https://b.morvessin.test"],"khay":true,"giu_thuc":true,"thong_bao":true,)"
              R"("cua_so":{"x":-3,"y":4,"rong":900,"cao":600,"phong_to":true}})");
}

TEST_F(SettingsFile, UnknownKeysAreDroppedAndUnreadableFileReplacedOnSave) {
    write_text(settings_file(), R"({"nut":"n","token":"t","la":1})");
    ShellSettings s = load_settings(paths_);
    // The save writes from the parsed struct, so the unknown key la is gone.
    ASSERT_TRUE(save_settings(paths_, s));
    EXPECT_EQ(read_text(settings_file()).find("\"la\""), std::string::npos);

    write_text(settings_file(), "{broken");
    // A broken file loads as defaults, so the save writes the defaults plus the one change made
    // here.
    s = load_settings(paths_);
    s.tray_enabled = true;
    ASSERT_TRUE(save_settings(paths_, s));
    ShellSettings expected;
    expected.tray_enabled = true;
    EXPECT_EQ(load_settings(paths_), expected);
}

TEST_F(SettingsFile, FailedSaveReturnsTheSystemErrorAndKeepsTheOldFile) {
    // Root passes directory permission checks, so the write would not be denied.
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    ShellSettings old;
    old.node_id = "old";
    ASSERT_TRUE(save_settings(paths_, old));
    // A folder without write permission refuses the new file. Permissions come back before any
    // assertion, because a failing ASSERT returns early and the fixture still has to clean up.
    fs::permissions(data_dir(), fs::perms::owner_read | fs::perms::owner_exec);
    ShellSettings s;
    s.node_id = "new";
    auto r = save_settings(paths_, s);
    fs::permissions(data_dir(), fs::perms::owner_all);
    ASSERT_FALSE(r);
    // Errors read as the system's message followed by (os error N).
    EXPECT_EQ(r.error(), "Permission denied (os error 13)");
    EXPECT_EQ(load_settings(paths_).node_id, "old");
}

TEST_F(SettingsFile, SaveIntoAFileInTheWayFailsWithItsError) {
    // The data directory is a file: every save fails, which works for root too.
    fs::create_directories(data_dir().parent_path());
    // A file where the data folder should be makes the save fail with ENOTDIR for every user.
    write_text(data_dir(), "not a folder");
    auto r = save_settings(paths_, ShellSettings{});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Not a directory (os error 20)");
}

TEST_F(SettingsFile, ReadersNeverSeeAHalfWrittenFile) {
    // Two distinct settings, each big enough that a torn write would be visible.
    ShellSettings a, b;
    a.node_id = "a";
    // The tokens are hundreds of kilobytes long, so a file caught mid-write would parse as neither
    // a nor b.
    a.token = std::string(200000, 'a');
    b.node_id = "b";
    b.token = std::string(300000, 'b');
    ASSERT_TRUE(save_settings(paths_, a));
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            ShellSettings s = load_settings(paths_);
            // Any load equal to neither setting counts as torn, including the defaults from a
            // failed parse.
            if (!(s == a) && !(s == b)) ++torn;
        }
    });
    // Alternates b and a 60 times while the reader loads in a loop.
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(save_settings(paths_, i % 2 ? a : b));
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    // No temporary files are left behind.
    int files = 0;
    // Only the settings file should be a regular file; a leftover temporary file would raise the
    // count above 1.
    for (auto& e : fs::directory_iterator(data_dir())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

// The mode bits of a file or folder, links not followed.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    return st.st_mode & 07777;
}

// Names in the data directory that start with the settings file's kept-aside prefix.
std::vector<std::string> kept_aside(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("cau-hinh.json.hong-", 0) == 0) out.push_back(e.path().filename());
    // Sorting makes the result independent of directory order, and the bare name sorts before the
    // one with a -2 suffix.
    std::sort(out.begin(), out.end());
    return out;
}

// An ordinary file-creation mask, so that the modes below come from the shell and not the mask.
class UsualMask {
public:
    // Under 022, plain creation gives 0644 files and 0755 folders, so a 0600 or 0700 result here
    // comes from the save itself. The destructor restores the previous mask.
    UsualMask() : old_(::umask(022)) {}
    ~UsualMask() { ::umask(old_); }

private:
    mode_t old_;
};

TEST_F(SettingsFile, FolderAndFileAreTheOwnersAloneAcrossSaves) {
    UsualMask mask;
    ASSERT_EQ(paths_.data_dir(), data_dir());
    // Resolving paths_ has already narrowed the folder before any save.
    EXPECT_EQ(mode_of(data_dir()), 0700u);
    ShellSettings s;
    s.token = "bi-mat";
    ASSERT_TRUE(save_settings(paths_, clock_, s));
    EXPECT_EQ(mode_of(settings_file()), 0600u);
    // As an earlier version left them: open to everyone. The next resolution and save close them.
    fs::permissions(settings_file(), fs::perms(0644));
    fs::permissions(data_dir(), fs::perms(0755));
    s.tray_enabled = true;
    // One save brings back both 0600 and 0700, and the change still loads.
    ASSERT_TRUE(save_settings(paths_, clock_, s));
    EXPECT_EQ(mode_of(settings_file()), 0600u);
    EXPECT_EQ(mode_of(data_dir()), 0700u);
    EXPECT_TRUE(load_settings(paths_).tray_enabled);
}

TEST_F(SettingsFile, AFileThatDidNotLoadIsKeptAsideBeforeASaveReplacesIt) {
    // Every case starts from an empty data folder, so its one copy gets the bare kept-aside name
    // with no -2 suffix.
    const std::string aside = "cau-hinh.json.hong-1760000000";
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const std::string invalid_utf8 = "{\"nut\":\"\xC3\x28\",\"token\":\"t\"}";
    const std::string no_token = R"({"nut":"may-1","khay":true})";
    const Case cases[] = {
        {"invalid UTF-8", [&] { write_text(settings_file(), invalid_utf8); }},
        {"invalid content", [&] { write_text(settings_file(), no_token); }},
        // A link to itself: opening it fails (and this works for root too, unlike a mode).
        {"read error", [&] {
             fs::create_directories(data_dir());
             fs::create_symlink("cau-hinh.json", settings_file());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_dir());
        c.plant();
        // Loading is unchanged: the defaults, and the file left as it was.
        EXPECT_EQ(load_settings(paths_), ShellSettings{});
        // symlink_status counts the self-link as present without following it.
        EXPECT_TRUE(fs::exists(fs::symlink_status(settings_file())));
        // Loading alone never moves anything aside; only a save does.
        EXPECT_TRUE(kept_aside(data_dir()).empty());

        ShellSettings s;
        s.window = WindowGeometry{1, 2, 900, 600, false};
        ASSERT_TRUE(save_settings(paths_, clock_, s));
        // The save moves the file that did not load aside under this name, then writes the new
        // settings in its place.
        EXPECT_EQ(kept_aside(data_dir()), std::vector<std::string>{aside});
        EXPECT_EQ(load_settings(paths_), s);
        // The log line names the kept-aside copy.
        EXPECT_NE(vo_log().find("cau-hinh.json khong doc duoc - giu lai thanh " + aside), std::string::npos) << vo_log();
        const std::string name = c.name;
        if (name == "invalid UTF-8") {
            EXPECT_EQ(read_text(data_dir() / aside), invalid_utf8);
        } else if (name == "invalid content") {
            EXPECT_EQ(read_text(data_dir() / aside), no_token);
        } else {
            // The link itself was moved, not read through, so it still points at cau-hinh.json.
            EXPECT_EQ(fs::read_symlink(data_dir() / aside), "cau-hinh.json");
        }
    }
}

// A flagged rename as file systems without it answer (NFS, eCryptfs, 9p, FUSE ones).
int rename_flag_refused(const char*, const char*) {
    // Refusing with EINVAL lets the test check that save_settings reaches the same kept-aside
    // names when the flagged rename is unavailable.
    errno = EINVAL;
    return -1;
}

TEST_F(SettingsFile, KeptAsideCopiesNeverReplaceEachOtherAndGoodFilesAreNotKept) {
    struct Case {
        const char* name;
        NoReplaceRename rename;
    };
    for (const Case& c : {Case{"flagged rename", system_noreplace_rename}, Case{"no flagged rename", rename_flag_refused}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_dir());
        // No file, then a good one: saved over with nothing kept.
        ShellSettings s;
        s.node_id = "may-1";
        ASSERT_TRUE(save_settings(paths_, clock_, s, c.rename));
        ASSERT_TRUE(save_settings(paths_, clock_, s, c.rename));
        EXPECT_TRUE(kept_aside(data_dir()).empty());
        // Two bad files within the same second: both kept, and each save goes through.
        write_text(settings_file(), "hong 1");
        ASSERT_TRUE(save_settings(paths_, clock_, s, c.rename));
        write_text(settings_file(), "hong 2");
        // The second bad file finds the bare name taken and gets -2, and neither copy replaces the
        // other.
        ASSERT_TRUE(save_settings(paths_, clock_, s, c.rename));
        EXPECT_EQ(kept_aside(data_dir()),
                  (std::vector<std::string>{"cau-hinh.json.hong-1760000000", "cau-hinh.json.hong-1760000000-2"}));
        EXPECT_EQ(read_text(data_dir() / "cau-hinh.json.hong-1760000000"), "hong 1");
        EXPECT_EQ(read_text(data_dir() / "cau-hinh.json.hong-1760000000-2"), "hong 2");
        EXPECT_EQ(load_settings(paths_), s);
    }
}

TEST_F(SettingsFile, AFailedSaveLeavesTheFileAsItFoundIt) {
    const std::string good = R"({"nut":"may-1","token":"bi-mat"})";
    struct Case {
        const char* name;
        std::string on_disk;
        std::function<void()> limit;
        int error;
    };
    const Case cases[] = {
        // The read before the save fails: the file may be good, so it stays where it is.
        {"descriptors used up, a good file", good, use_up_descriptors, EMFILE},
        {"descriptors used up, a bad file", "{broken", use_up_descriptors, EMFILE},
        // The file was read and is bad, but the new text cannot be written: it is not moved.
        {"no room for the new text", "{broken",
         [] {
             ::signal(SIGXFSZ, SIG_IGN);
             // A 16-byte limit lets the read succeed but stops a write past 16 bytes with EFBIG.
             // SIGXFSZ is ignored so that the process gets the error and is not killed.
             struct rlimit lim {16, 16};
             ::setrlimit(RLIMIT_FSIZE, &lim);
         },
         EFBIG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_dir());
        write_text(settings_file(), c.on_disk);
        // The expected text is built from the errno in the same wording save_settings returns.
        const std::string expected = os_error_text(c.error);
        // Each case runs in a child, so the descriptor and file-size limits never reach the test
        // process.
        int code = exit_code_of_child([&] {
            c.limit();
            ShellSettings s;
            s.tray_enabled = true;
            auto saved = save_settings(paths_, clock_, s);
            if (saved) return 1;
            // The exit code is 1 when the save went through, 2 when it failed with another error,
            // and 0 only for the expected error.
            return saved.error() == expected ? 0 : 2;
        });
        EXPECT_EQ(code, 0);
        // The planted text stays byte for byte, whether it was good or bad.
        EXPECT_EQ(read_text(settings_file()), c.on_disk);
        EXPECT_TRUE(kept_aside(data_dir()).empty());
        int files = 0;
        for (auto& e : fs::directory_iterator(data_dir())) files += e.is_regular_file();
        EXPECT_EQ(files, 1);  // no temporary file left either
    }
}

TEST_F(SettingsFile, AChangeIsRefusedOnlyWhenTheFileCouldNotBeReadJustNow) {
    struct Case {
        const char* name;
        std::function<void()> plant;
        SettingsFileState state;
    };
    // A self-link counts as Invalid, like bad text. Only a folder in the file's place is
    // Unreadable.
    const Case cases[] = {
        {"no file", [] {}, SettingsFileState::Missing},
        {"a good file", [&] { write_text(settings_file(), R"({"nut":"n","token":"t"})"); }, SettingsFileState::Loaded},
        {"a bad file", [&] { write_text(settings_file(), "{broken"); }, SettingsFileState::Invalid},
        {"a link to itself", [&] { fs::create_symlink("cau-hinh.json", settings_file()); }, SettingsFileState::Invalid},
        {"a folder in its place", [&] { fs::create_directories(settings_file()); }, SettingsFileState::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_dir());
        fs::create_directories(data_dir());
        c.plant();
        SettingsLoad loaded = read_settings(paths_);
        EXPECT_EQ(loaded.state, c.state);
        auto to_change = load_settings_to_change(paths_, clock_);
        // Only Unreadable refuses a change. Missing, Loaded and Invalid all hand back settings to
        // change.
        EXPECT_EQ(to_change.ok(), c.state != SettingsFileState::Unreadable);
        if (!to_change) {
            // The refusal carries EISDIR's text and writes a log line naming cau-hinh.json with
            // that error.
            EXPECT_EQ(to_change.error(), "Is a directory (os error 21)");
            EXPECT_NE(vo_log().find("cau-hinh.json tam thoi khong doc duoc (Is a directory (os error 21)) - "
                                    "khong luu thay doi"),
                      std::string::npos);
        }
    }
}

}  // namespace
}  // namespace vo::testing
