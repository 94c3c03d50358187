#include "platform/xdg_autostart.h"

#include "home_fixture.h"

namespace vo::testing {
namespace {

TEST(ExecArgument, QuotesAndEscapesWhatTheExecKeyNeeds) {
    struct Case {
        const char* arg;
        const char* exec;
    };
    const Case cases[] = {
        {"/opt/morvessin/morvessin", "/opt/morvessin/morvessin"},
        {"--tu-khoi-dong", "--tu-khoi-dong"},
        {"/home/an/My Apps/morvessin", "\"/home/an/My Apps/morvessin\""},
        // Inside quotes " ` $ \ take a backslash; the key file then doubles every backslash.
        {"/a/$HOME`x`\"q\"/b", "\"/a/\\\\$HOME\\\\`x\\\\`\\\\\"q\\\\\"/b\""},
        {"/a\\b", "\"/a\\\\\\\\b\""},
        // A percent sign would start a field code.
        {"/tmp/100%/m", "/tmp/100%%/m"},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        EXPECT_EQ(exec_argument(c.arg), c.exec);
    }
}

class Autostart : public ::testing::Test {
protected:
    fs::path dir() const { return tmp_.path() / "config/autostart"; }
    XdgAutostart entry(std::optional<fs::path> d) const {
        return XdgAutostart(std::move(d), "io.morvessin.app", "Morvessin", "/opt/Morvessin App/morvessin",
                            "--tu-khoi-dong");
    }
    fs::path file() const { return dir() / "io.morvessin.app.desktop"; }
    TempDir tmp_;
};

TEST_F(Autostart, EnableWritesAnEntryThatStartsTheShellWithTheLoginArgument) {
    auto a = entry(dir());
    EXPECT_FALSE(*a.enabled());
    ASSERT_TRUE(a.enable());
    EXPECT_TRUE(*a.enabled());
    std::string text = read_text(file());
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/Morvessin App/morvessin\" --tu-khoi-dong\n"), std::string::npos);
    EXPECT_NE(text.find("\nName=Morvessin\n"), std::string::npos);
    // Enabling again replaces the entry; nothing else is left in the folder.
    ASSERT_TRUE(a.enable());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1);
}

TEST_F(Autostart, DisableRemovesTheEntryAndIsQuietWhenItIsGone) {
    auto a = entry(dir());
    ASSERT_TRUE(a.enable());
    ASSERT_TRUE(a.disable());
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(*a.enabled());
    EXPECT_TRUE(a.disable());
}

TEST_F(Autostart, AnEntrySwitchedOffByTheDesktopCountsAsDisabled) {
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        SCOPED_TRACE(line);
        write_text(file(), std::string("[Desktop Entry]\nType=Application\nExec=m --tu-khoi-dong\n") + line + "\n");
        EXPECT_FALSE(*entry(dir()).enabled());
    }
    // The same keys in another group say nothing about the entry.
    write_text(file(), "[Desktop Entry]\nExec=m\n[Desktop Action x]\nHidden=true\n");
    EXPECT_TRUE(*entry(dir()).enabled());
}

TEST_F(Autostart, EveryOperationFailsWithAMessageWhenItCannot) {
    // No folder can be named (no HOME).
    auto none = entry(std::nullopt);
    EXPECT_FALSE(none.enable());
    EXPECT_FALSE(none.disable());
    EXPECT_FALSE(none.enabled());
    EXPECT_FALSE(none.enable().error().empty());

    // A file where the folder should be.
    write_text(dir(), "not a folder");
    auto blocked = entry(dir());
    auto on = blocked.enable();
    ASSERT_FALSE(on);
    EXPECT_NE(on.error().find("os error"), std::string::npos) << on.error();
    // No entry can be there, so the query has its answer.
    EXPECT_FALSE(*blocked.enabled());
    auto off = blocked.disable();
    ASSERT_FALSE(off);
    EXPECT_NE(off.error().find("Not a directory (os error 20)"), std::string::npos) << off.error();

    // A folder in the entry's place cannot be read as one.
    fs::remove(dir());
    fs::create_directories(file());
    auto query = entry(dir()).enabled();
    ASSERT_FALSE(query.ok());
    EXPECT_NE(query.error().find("Is a directory (os error 21)"), std::string::npos) << query.error();
}

TEST(LoginItemsDir, ConfigHomeWhenAbsoluteElseUnderHome) {
    const auto& t = linux_target();
    using Vars = std::map<std::string, std::string>;
    EXPECT_EQ(t.login_items_dir(Env(Vars{{"HOME", "/h"}})), fs::path("/h/.config/autostart"));
    EXPECT_EQ(t.login_items_dir(Env(Vars{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}})), fs::path("/c/autostart"));
    EXPECT_EQ(t.login_items_dir(Env(Vars{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "rel"}})), fs::path("/h/.config/autostart"));
    EXPECT_EQ(t.login_items_dir(Env()), std::nullopt);
}

}  // namespace
}  // namespace vo::testing
