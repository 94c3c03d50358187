/*
 * Tests how the platform layer tells a real install from a bundle that merely runs, and what
 * follows from that. Each case lays out files in a fresh temporary tree. It then checks
 * install_prefix and stable_launch_path for one executable, system_applications_dirs against
 * XDG_DATA_DIRS, and installed_desktop_entry against entries in the install's share and the tree's
 * own system folder. It also checks plan_url_scheme's choice between an installed entry and
 * writing one, and the text XdgUrlScheme writes.
 */
#include "platform/install_layout.h"

#include "home_fixture.h"
#include "platform/xdg_url_scheme.h"

namespace vo::testing {
namespace {

// The entry's file name looked up in each applications folder, and the MIME type its MimeType=
// list must name as a whole item.
constexpr const char* kId = "io.morvessin.app.desktop";
constexpr const char* kMime = "x-scheme-handler/morvessin";

// Folders laid out as installs and bundles are, under one temporary root per case.
struct Tree {
    TempDir tmp;
    // Every path in the cases is relative to the per-case root, so expected paths are built
    // through at() as well.
    fs::path at(const std::string& rel) const { return tmp.path() / rel; }
    void file(const std::string& rel, const std::string& text = "x") const { write_text(at(rel), text); }
    void link(const std::string& rel, const std::string& target) const {
        // create_symlink fails when the link's folder is missing, hence the folders first; the
        // target is stored as given, so a relative one resolves from the link's own folder.
        fs::create_directories(at(rel).parent_path());
        fs::create_symlink(target, at(rel));
    }
    // An install under rel: the bundle's executable and the relative launcher link.
    void install(const std::string& rel) const {
        file(rel + "/lib/morvessin/morvessin");
        link(rel + "/bin/morvessin", "../lib/morvessin/morvessin");
    }
    // Where the desktop looks for installed entries in these tests: never the machine's own.
    Env env() const { return Env(std::map<std::string, std::string>{{"XDG_DATA_DIRS", at("sys").string()}}); }
};

// Each case gives a layout, the executable asked about and the prefix expected; the later rows are
// look-alikes that must be refused.
TEST(InstallLayout, AnInstallIsRecognisedOnlyWhenItsLauncherLeadsToThisExecutable) {
    struct Case {
        const char* what;
        std::function<void(const Tree&)> lay_out;
        const char* exe;
        const char* prefix;  // nullptr: not an install
    };
    const Case cases[] = {
        {"relative launcher link", [](auto& t) { t.install("usr"); }, "usr/lib/morvessin/morvessin", "usr"},
        {"absolute launcher link",
         [](auto& t) {
             t.file("opt/lib/morvessin/morvessin");
             // The absolute target is the same file, so the link still leads to this executable.
             t.link("opt/bin/morvessin", t.at("opt/lib/morvessin/morvessin").string());
         },
         "opt/lib/morvessin/morvessin", "opt"},
        {"no launcher", [](auto& t) { t.file("p/lib/morvessin/morvessin"); }, "p/lib/morvessin/morvessin", nullptr},
        {"the launcher is a copy, not the same file",
         [](auto& t) {
             t.file("p/lib/morvessin/morvessin");
             t.file("p/bin/morvessin");
         },
         "p/lib/morvessin/morvessin", nullptr},
        {"the launcher leads to another install's bundle",
         [](auto& t) {
             t.install("other");
             t.file("p/lib/morvessin/morvessin");
             // From p/bin this climbs to the root and into other/, a real executable that is not
             // the one asked about.
             t.link("p/bin/morvessin", "../../other/lib/morvessin/morvessin");
         },
         "p/lib/morvessin/morvessin", nullptr},
        {"a build tree", [](auto& t) { t.file("build/bundle/morvessin"); }, "build/bundle/morvessin", nullptr},
        {"a bundle unpacked into a folder with a bin beside it",
         [](auto& t) {
             t.file("Downloads/morvessin/morvessin");
             // The link does lead to the executable, yet the executable is not under
             // lib/morvessin, so the folder above is no prefix.
             t.link("Downloads/bin/morvessin", "../morvessin/morvessin");
         },
         "Downloads/morvessin/morvessin", nullptr},
        {"not under lib/",
         [](auto& t) {
             t.file("p/lib64/morvessin/morvessin");
             // Only lib/ counts; the same layout under lib64/ is refused.
             t.link("p/bin/morvessin", "../lib64/morvessin/morvessin");
         },
         "p/lib64/morvessin/morvessin", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree per case, so no case sees another's files.
        Tree t;
        c.lay_out(t);
        fs::path exe = t.at(c.exe);
        auto prefix = install_prefix(exe);
        if (c.prefix) {
            ASSERT_TRUE(prefix.has_value());
            EXPECT_EQ(*prefix, t.at(c.prefix));
            // An install launches through its prefix's bin link rather than the executable's own
            // path.
            EXPECT_EQ(stable_launch_path(exe), t.at(c.prefix) / "bin/morvessin");
        } else {
            // The message is streamed only when the check fails, that is when prefix holds a
            // value, so the dereference is reached only then.
            EXPECT_FALSE(prefix.has_value()) << prefix->string();
            // Without an install the executable's own path is the launch path.
            EXPECT_EQ(stable_launch_path(exe), exe);
        }
    }
    // Recognition needs an absolute path.
    EXPECT_FALSE(install_prefix("usr/lib/morvessin/morvessin").has_value()) << "a relative path";
}

// Each absolute entry gets "/applications" appended, a trailing slash dropped; unset and empty
// both give the two defaults.
TEST(SystemApplicationsDirs, FollowXdgDataDirsAndItsDefault) {
    struct Case {
        std::optional<std::string> value;
        std::vector<fs::path> dirs;
    };
    const std::vector<fs::path> defaults{"/usr/local/share/applications", "/usr/share/applications"};
    const Case cases[] = {
        {std::nullopt, defaults},
        {"", defaults},
        {"/a:/b/", {"/a/applications", "/b/applications"}},
        // Relative and empty entries name no folder.
        {"share:/a::", {"/a/applications"}},
        {"relative", {}},
    };
    // A value whose entries are all unusable gives an empty list, not the defaults, as the
    // "relative" case shows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        Env env;
        if (c.value) env.set("XDG_DATA_DIRS", *c.value);
        EXPECT_EQ(system_applications_dirs(env), c.dirs);
    }
}

// An entry counts when a file named kId sits in the install's share/applications or a folder from
// XDG_DATA_DIRS, and its MimeType= list holds kMime as a whole item, with or without a trailing
// ';' or a CRLF; "morvessinx" shows a longer name does not match.
TEST(InstallLayout, AnInstalledEntryCountsOnlyWhenItDeclaresTheScheme) {
    struct Case {
        const char* what;
        const char* where;  // relative to the root; nullptr: no entry at all
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {"in the install's own share", "p/share/applications", "[Desktop Entry]\nMimeType=x-scheme-handler/morvessin;\n",
         true},
        {"in a system folder", "sys/applications", "MimeType=text/html;x-scheme-handler/morvessin\n", true},
        {"among others, CRLF", "sys/applications", "MimeType=a/b;x-scheme-handler/morvessin;c/d;\r\n", true},
        {"declares another scheme", "sys/applications", "MimeType=x-scheme-handler/morvessinx;\n", false},
        {"declares nothing", "p/share/applications", "[Desktop Entry]\nName=Morvessin\n", false},
        {"only in a folder the desktop does not read", "elsewhere/applications",
         "MimeType=x-scheme-handler/morvessin;\n", false},
        {"none", nullptr, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t;
        t.install("p");
        if (c.where) t.file(std::string(c.where) + "/" + kId, c.text);
        // t.env() names root/sys as the only data dir, so sys/applications is read and
        // elsewhere/applications is not.
        auto found = installed_desktop_entry(t.at("p"), t.env(), kId, kMime);
        EXPECT_EQ(found.has_value(), c.found);
        if (c.found && found) {
            EXPECT_EQ(*found, t.at(c.where) / kId);
        }
    }
}

// plan_url_scheme writes an entry only when no installed one declares the scheme; installed is set
// exactly when it does not write, and exec is the stable launch path.
TEST(InstallLayout, TheSchemeEntryIsWrittenOnlyWhereNoInstalledOneSpeaksForTheShell) {
    struct Case {
        const char* what;
        std::function<void(const Tree&)> lay_out;
        const char* exe;
        bool writes;
        const char* exec;  // what a written entry starts
    };
    const std::string declared = "[Desktop Entry]\nMimeType=x-scheme-handler/morvessin;\n";
    const Case cases[] = {
        // A per-user install (~/.local): its entry is the very file a per-user copy would replace.
        {"an install with its entry",
         [&](auto& t) {
             t.install("home/.local");
             // The install's own share/applications holds the entry, so it is found as installed
             // and nothing is written.
             t.file("home/.local/share/applications/io.morvessin.app.desktop", declared);
         },
         "home/.local/lib/morvessin/morvessin", false, nullptr},
        {"a build tree beside a system install's entry",
         [&](auto& t) {
             t.file("build/bundle/morvessin");
             // Though the build tree is no install, the system folder from t.env() is still
             // searched and its entry is used.
             t.file("sys/applications/io.morvessin.app.desktop", declared);
         },
         "build/bundle/morvessin", false, nullptr},
        {"an install whose entry was removed", [](auto& t) { t.install("opt/m"); }, "opt/m/lib/morvessin/morvessin",
         true, "opt/m/bin/morvessin"},
        {"a bundle that is no install", [](auto& t) { t.file("build/bundle/morvessin"); }, "build/bundle/morvessin",
         true, "build/bundle/morvessin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t;
        c.lay_out(t);
        auto plan = plan_url_scheme(t.at(c.exe), t.env(), kId, kMime);
        EXPECT_EQ(plan.write_entry, c.writes);
        EXPECT_EQ(plan.installed.has_value(), !c.writes);
        // Only written entries have an Exec to check: the prefix's bin link for an install, the
        // executable itself for a bare bundle.
        if (c.exec) {
            EXPECT_EQ(plan.exec, t.at(c.exec));
        }
    }
}

TEST(UrlSchemeEntry, NamesTheStablePathAndKeepsTheBundlesIcon) {
    // The constructor's executable path differs from the one given to with_exec; the entry must
    // name the latter while keeping the constructor's icon path.
    XdgUrlScheme entry("/h/.local/share/applications", "io.morvessin.app", "Morvessin",
                       "/opt/m/lib/morvessin/morvessin", "morvessin", "/opt/m/lib/morvessin/icons/morvessin.svg");
    std::string text = entry.with_exec("/opt/m/bin/morvessin").entry_text();
    // Newlines on both sides make this match whole lines only; %u is the desktop-entry field code
    // for one URL.
    EXPECT_NE(text.find("\nExec=/opt/m/bin/morvessin %u\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=/opt/m/lib/morvessin/icons/morvessin.svg\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace vo::testing
