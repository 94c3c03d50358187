/*
 * Checks the Linux URL-scheme registration. XdgUrlScheme builds a desktop entry that declares the
 * scheme and writes it only when its text differs. register_url_scheme writes that entry, asks
 * xdg-mime for the current default handler, and sets ours only when the answer is something else.
 * start_url_scheme_registration decides whether a worker is started at all. Everything lives under
 * a temporary folder, and a scripted xdg-mime logs each call, so the calls and their order can be
 * compared exactly.
 */
#include "platform/xdg_url_scheme.h"

#include <sys/stat.h>

#include "bundle_target.h"
#include "fake_desktop.h"

namespace vo::testing {
namespace {

class UrlScheme : public ::testing::Test {
protected:
    fs::path dir() const { return tmp_.path() / "share/applications"; }
    fs::path file() const { return dir() / "io.morvessin.app.desktop"; }
    // The default executable path contains a space, so its Exec line must be quoted.
    XdgUrlScheme entry(fs::path exe = "/opt/Morvessin App/morvessin") const {
        return XdgUrlScheme(dir(), "io.morvessin.app", "Morvessin", std::move(exe), "morvessin");
    }
    // A stand-in xdg-mime: logs every call and answers a query with the content of "answer"
    // (its exit status with the content of "query-status").
    fs::path fake_tool() const {
        // Appends its arguments to "calls". For "query" it prints "answer" and exits with
        // "query-status"; otherwise it exits with "default-status". A missing file gives empty
        // output, and `|| echo 0` turns it into status 0.
        fs::path tool = tmp_.path() / "bin/xdg-mime";
        fs::path t = tmp_.path();
        write_script(tool, "echo \"$*\" >> " + (t / "calls").string() + "\n"
                           "if [ \"$1\" = query ]; then cat " + (t / "answer").string() + " 2>/dev/null;"
                           " exit $(cat " + (t / "query-status").string() + " 2>/dev/null || echo 0); fi\n"
                           "exit $(cat " + (t / "default-status").string() + " 2>/dev/null || echo 0)");
        return tool;
    }
    std::string calls() const { return read_text(tmp_.path() / "calls"); }
    TempDir tmp_;
};

TEST_F(UrlScheme, TheEntryStartsTheShellWithTheAddressAndDeclaresTheScheme) {
    // Exec is quoted and followed by the %u field code for the address; Icon sits under the
    // executable's folder and stays unquoted.
    EXPECT_EQ(entry().entry_text(),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.0\n"
              "Name=Morvessin\n"
              "Exec=\"/opt/Morvessin App/morvessin\" %u\n"
              "Icon=/opt/Morvessin App/icons/morvessin.svg\n"
              "Terminal=false\n"
              "NoDisplay=false\n"
              "MimeType=x-scheme-handler/morvessin;\n"
              "Categories=Network;\n");
    EXPECT_EQ(entry().entry_path(), file());
    EXPECT_EQ(entry().desktop_id(), "io.morvessin.app.desktop");
    EXPECT_EQ(entry().mime_type(), "x-scheme-handler/morvessin");
    // A percent sign in the path must not turn into a field code next to %u.
    EXPECT_NE(entry("/srv/100%/morvessin").entry_text().find("\nExec=/srv/100%%/morvessin %u\n"), std::string::npos);
}

// write_entry reports true when it wrote the file and false when the text on disk was already
// identical.
TEST_F(UrlScheme, TheEntryIsWrittenOnlyWhenItsTextChanges) {
    auto first = entry().write_entry();
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_TRUE(*first);
    EXPECT_EQ(read_text(file()), entry().entry_text());

    // The same text again: the file is not touched (same inode, same old modification time).
    struct stat before {};
    // An unchanged inode rules out a replacement by rename, and the back-dated modification time
    // rules out an in-place rewrite.
    ASSERT_EQ(::stat(file().c_str(), &before), 0);
    auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(file(), old_time);
    auto again = entry().write_entry();
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_FALSE(*again);
    struct stat after {};
    ASSERT_EQ(::stat(file().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(fs::last_write_time(file()), old_time);

    // The bundle moved, or someone edited the entry: it is replaced whole.
    auto moved = entry("/opt/elsewhere/morvessin").write_entry();
    ASSERT_TRUE(moved.ok()) << moved.error();
    EXPECT_TRUE(*moved);
    EXPECT_EQ(read_text(file()), entry("/opt/elsewhere/morvessin").entry_text());
    // An appended line counts as a change, so the entry is written back to its exact text.
    write_text(file(), entry().entry_text() + "Hidden=true\n");
    EXPECT_TRUE(*entry().write_entry());
    EXPECT_EQ(read_text(file()), entry().entry_text());
    // After three writes only the entry remains, so no temporary files are left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1);
}

TEST_F(UrlScheme, WritingFailsWithAMessageWhenItCannot) {
    // With no folder to name, writing fails instead of picking some other place.
    EXPECT_FALSE(XdgUrlScheme(std::nullopt, "io.morvessin.app", "Morvessin", "/m", "morvessin").write_entry().ok());
    write_text(dir(), "a file where the folder should be");
    auto blocked = entry().write_entry();
    ASSERT_FALSE(blocked.ok());
    EXPECT_NE(blocked.error().find("os error"), std::string::npos) << blocked.error();
}

// A trailing newline does not matter, and a name that only starts with ours is not a match. A
// failed query leads to setting the default anyway.
TEST_F(UrlScheme, TheDefaultHandlerIsSetOnlyWhenItIsNotAlreadyOurs) {
    struct Case {
        const char* answer;        // what "xdg-mime query default" prints
        const char* query_status;  // and its exit status
        bool sets_default;
    };
    const Case cases[] = {
        {"io.morvessin.app.desktop\n", "0", false},
        {"io.morvessin.app.desktop", "0", false},
        {"firefox.desktop\n", "0", true},
        {"", "0", true},
        // The query failed: setting the default may still work.
        {"", "4", true},
        // A longer name that merely starts with ours is another handler.
        {"io.morvessin.app.desktop.old\n", "0", true},
    };
    fs::path tool = fake_tool();
    SystemClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " / " + c.query_status);
        write_text(tmp_.path() / "answer", c.answer);
        write_text(tmp_.path() / "query-status", c.query_status);
        // Clearing the log gives each case only its own calls, with the query always first.
        fs::remove(tmp_.path() / "calls");
        auto s = register_url_scheme(entry(), tool, clock);
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_TRUE(fs::exists(file()));
        std::string expected = "query default x-scheme-handler/morvessin\n";
        if (c.sets_default) expected += "default io.morvessin.app.desktop x-scheme-handler/morvessin\n";
        EXPECT_EQ(calls(), expected);
    }
}

TEST_F(UrlScheme, AFailingOrMissingToolIsAnErrorAndTheEntryStillWritten) {
    SystemClock clock;
    // Only the set step fails: the query still exits 0 with an empty answer, so the default is
    // attempted and returns status 3.
    write_text(tmp_.path() / "default-status", "3");
    auto failed = register_url_scheme(entry(), fake_tool(), clock);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "xdg-mime exited with status 3");

    // The entry is removed first, so finding it again proves it is written before the missing tool
    // is run.
    fs::remove(file());
    auto missing = register_url_scheme(entry(), tmp_.path() / "no/xdg-mime", clock);
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(read_text(file()), entry().entry_text());
}

class UrlSchemeStart : public HomeFixture {
protected:
    FakeDesktop shell_;
};

// No worker is started for a relative executable or on macOS. For an absolute Linux path, one
// worker named "url-scheme" is recorded but not run, so the applications folder does not exist
// yet.
TEST_F(UrlSchemeStart, AWorkerRegistersTheSchemeOnlyWhereTheDesktopNeedsAnEntry) {
    // Only counted here, never run: the real xdg-mime would change this machine's settings.
    start_url_scheme_registration(linux_target(), env_, config_.identity, shell_, clock_, "morvessin");
    EXPECT_TRUE(shell_.thread_names().empty()) << "a relative Exec path";
    start_url_scheme_registration(macos_target(), env_, config_.identity, shell_, clock_, "/opt/morvessin/morvessin");
    EXPECT_TRUE(shell_.thread_names().empty()) << "the bundle declares the scheme";
    start_url_scheme_registration(linux_target(), env_, config_.identity, shell_, clock_, "/opt/morvessin/morvessin");
    EXPECT_EQ(shell_.thread_names(), std::vector<std::string>{"url-scheme"});
    EXPECT_FALSE(fs::exists(home() / ".local/share/applications")) << "written on the worker, not at start";

    // The folder is XDG_DATA_HOME/applications when that is set, else under HOME/.local/share.
    // With neither, there is none.
    EXPECT_EQ(linux_target().url_handlers_dir(Env(std::map<std::string, std::string>{{"HOME", "/h"}})),
              fs::path("/h/.local/share/applications"));
    EXPECT_EQ(linux_target().url_handlers_dir(
                  Env(std::map<std::string, std::string>{{"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}})),
              fs::path("/d/applications"));
    EXPECT_EQ(linux_target().url_handlers_dir(Env()), std::nullopt);
}

}  // namespace
}  // namespace vo::testing
