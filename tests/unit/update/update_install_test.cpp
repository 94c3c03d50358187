// Installing a package in place of the bundle: real archives, real folders. A refused package
// leaves the old bundle exactly as it was and nothing of the new one behind; an install stopped
// at any point leaves the next start a whole bundle.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

#include "update/bundle_install.h"
#include "update/bundle_marker.h"
#include "update/bundle_swap.h"
#include "update/pending_update.h"
#include "package_archive.h"
#include "update_fixture.h"

namespace vo::testing {
namespace {

// Each test starts from an old 0.1.43 bundle: an executable script, a resource file, a file only
// the old version has, and a marker listing its shipped top-level names.
class UpdateInstall : public UpdateFixture {
protected:
    UpdateInstall() {
        write_script(bundle() / "morvessin", "echo old");
        write_text(bundle() / "resources/may-chay/src/index.js", "old runner");
        write_text(bundle() / "only-in-old", "old");
        mark_old();
    }
    // The old bundle's marker, listing what its package shipped.
    void mark_old() { mark_bundle(bundle(), "0.1.43", {{"morvessin", "morvessin-bundle.json", "only-in-old", "resources"}}); }
    // The pending-update record. Tests expect it absent after any refused install and after an
    // install has been settled.
    fs::path pending() const { return data_dir() / "cap-nhat-cho.json"; }
    // Goes through the fixture's updater, as a real install would, with 0.1.44 as the default
    // version.
    Status install(const std::string& package, const std::string& version = "0.1.44") {
        return updater().value().install(package_file(package), version);
    }
    // Calls install_bundle directly with the previous version 0.1.43 and the pending record path.
    // Members not listed keep their defaults, which is how the size test sets its own limits
    // afterwards.
    InstallRequest request(const std::string& package, const std::string& version = "0.1.44") {
        const PackageFile& file = package_file(package);
        return {file.path(), file.fd(), bundle(), "morvessin", "io.morvessin.app", version, "0.1.43", pending()};
    }
    // A package of `version` whose executable says the version.
    std::string release(const std::string& version) {
        // A minimal package: an executable script that prints the version, plus a marker naming
        // that same version.
        return tar_gz({{"morvessin", AE_IFREG, "#!/bin/sh\necho " + version + "\n", 0755}, marker_entry(version)});
    }
    // The bundle a start finds: whole, of one of the two versions, with nothing of an install left.
    void expect_whole_bundle(const std::string& context) {
        // The marker decides which bundle to expect. 0.1.43 must still have the old script and
        // "only-in-old"; 0.1.44 must have the new script and no "only-in-old".
        auto marker = read_bundle_marker(bundle());
        ASSERT_TRUE(marker) << context << ": " << marker.error();
        EXPECT_TRUE(marker->version == "0.1.43" || marker->version == "0.1.44") << context;
        const std::string exe = read_text(bundle() / "morvessin");
        EXPECT_EQ(exe, marker->version == "0.1.43" ? "#!/bin/sh\necho old\n" : "#!/bin/sh\necho 0.1.44\n") << context;
        EXPECT_EQ(fs::exists(bundle() / "only-in-old"), marker->version == "0.1.43") << context;
        // Apart from ".local", the home folder must hold exactly "bundle" and "mine.txt", so any
        // folder an install left beside the bundle fails the check. Callers write mine.txt first.
        std::vector<std::string> beside;
        for (const auto& e : fs::directory_iterator(home()))
            if (e.path().filename() != ".local") beside.push_back(e.path().filename().string());
        std::sort(beside.begin(), beside.end());
        EXPECT_EQ(beside, (std::vector<std::string>{"bundle", "mine.txt"})) << context;
        EXPECT_FALSE(fs::exists(pending())) << context;
    }
};

// The package adds nested folders and a relative symlink. The replaced bundle must match the
// package exactly, and the installer rewrites the marker with the package's top-level names,
// including the marker itself.
TEST_F(UpdateInstall, GoodPackageReplacesTheBundle) {
    TempDir source;
    write_script(source.path() / "morvessin", "echo new");
    write_text(source.path() / "resources/may-chay/src/index.js", "new runner");
    write_text(source.path() / "icons/morvessin.svg", "<svg/>");
    fs::create_symlink("icons/morvessin.svg", source.path() / "icon-link");
    mark_bundle(source.path(), "0.1.44");
    const std::string package = tar_folder(source.path());
    // The bundle folder's own mode is recorded, to check that the new folder taking its place
    // keeps it.
    auto before = fs::status(bundle()).permissions();

    // What an install cut short left beside the bundle goes; anything else there stays.
    write_text(home() / ".bundle.new-AbC123/morvessin", "half");
    write_text(home() / ".bundle.old-XyZ789/morvessin", "older");
    write_text(home() / ".bundle.keep-me", "mine");
    write_text(home() / "notes.txt", "the user's own file beside the bundle");

    auto r = install(package);
    ASSERT_TRUE(r) << r.error();
    // The next start of the new version lets the old bundle go.
    EXPECT_EQ(settle_pending_update(pending(), "0.1.44").what, Settled::Committed);
    // tree() gives each path's content, "/" for a folder, and "-> target" for a symlink, so the
    // link is checked as a link and not followed.
    EXPECT_EQ(tree(), (std::map<std::string, std::string>{{".bundle.keep-me", "mine"},
                                                          {"notes.txt", "the user's own file beside the bundle"},
                                                          {"bundle", "/"},
                                                          {"bundle/morvessin-bundle.json",
                                                           R"({"identifier":"io.morvessin.app","version":"0.1.44",)"
                                                           R"("files":["icon-link","icons","morvessin",)"
                                                           R"("morvessin-bundle.json","resources"]})"
                                                           "\n"},
                                                          {"bundle/morvessin", "#!/bin/sh\necho new\n"},
                                                          {"bundle/icons", "/"},
                                                          {"bundle/icons/morvessin.svg", "<svg/>"},
                                                          {"bundle/icon-link", "-> icons/morvessin.svg"},
                                                          {"bundle/resources", "/"},
                                                          {"bundle/resources/may-chay", "/"},
                                                          {"bundle/resources/may-chay/src", "/"},
                                                          {"bundle/resources/may-chay/src/index.js", "new runner"}}));
    // The executable bit from the package must survive unpacking.
    EXPECT_NE(fs::status(bundle() / "morvessin").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fs::status(bundle()).permissions(), before);
}

TEST_F(UpdateInstall, RefusedPackagesLeaveTheOldBundleWhole) {
    // Shared pieces for the cases. An entry gives name, type and content (a link's content is its
    // target), then optionally mode and a hard-link flag.
    const Entry exe{"morvessin", AE_IFREG, "#!/bin/sh\n", 0755};
    const Entry mark = marker_entry("0.1.44");
    struct Case {
        const char* name;
        std::string package;
    };
    // Every case must fail with the old tree untouched. The link-chain cases trace like this: a/b
    // points to "..", which resolves to the bundle root, while "esc" points to a/b/.., which reads
    // as "a" on paper. Followed through a/b, however, it climbs one level above the root. Each
    // case also appears with the links in the other order and through a longer chain.
    const Case cases[] = {
        {"a ../ path", tar_gz({exe, {"../evil", AE_IFREG, "x"}})},
        {"a ../ path inside a folder", tar_gz({exe, {"sub/../../evil", AE_IFREG, "x"}})},
        {"an absolute path", tar_gz({exe, {(home() / "evil").string(), AE_IFREG, "x"}})},
        {"a symlink out of the bundle", tar_gz({exe, {"link", AE_IFLNK, "../evil"}})},
        {"a symlink to an absolute path", tar_gz({exe, {"link", AE_IFLNK, home().string()}})},
        {"a write through an inside symlink", tar_gz({exe, {"sub", AE_IFDIR, "", 0755}, {"link", AE_IFLNK, "sub"},
                                                      {"link/evil", AE_IFREG, "x"}})},
        {"a device", tar_gz({exe, {"dev", AE_IFCHR, ""}})},
        {"a fifo", tar_gz({exe, {"fifo", AE_IFIFO, ""}})},
        {"a hard link", tar_gz({exe, {"hard", AE_IFREG, "morvessin", 0644, true}})},
        {"no executable", tar_gz({mark, {"resources/x", AE_IFREG, "x"}})},
        {"executable not executable", tar_gz({mark, {"morvessin", AE_IFREG, "x", 0644}})},
        {"executable is a folder", tar_gz({mark, {"morvessin", AE_IFDIR, "", 0755}})},
        {"executable is a link", tar_gz({mark, {"real", AE_IFREG, "x", 0755}, {"morvessin", AE_IFLNK, "real"}})},
        {"no marker", tar_gz({exe})},
        {"a marker naming another version", tar_gz({exe, marker_entry("0.1.43")})},
        {"a marker naming another application", tar_gz({exe, marker_entry("0.1.44", "org.example.other")})},
        {"a marker that is a link", tar_gz({exe, {"real.json", AE_IFREG, mark.content}, {"morvessin-bundle.json", AE_IFLNK, "real.json"}})},
        {"a marker that is not JSON", tar_gz({exe, {"morvessin-bundle.json", AE_IFREG, "0.1.44"}})},
        // Each link looks inside on its own; followed through the other one, it leads above.
        {"a link through an unpacked link", tar_gz({exe, mark, {"a/b", AE_IFLNK, ".."}, {"esc", AE_IFLNK, "a/b/.."}})},
        {"a link through a link unpacked later", tar_gz({exe, mark, {"esc", AE_IFLNK, "a/b/.."}, {"a/b", AE_IFLNK, ".."}})},
        {"a link through a chain of links", tar_gz({exe, mark, {"a/b", AE_IFLNK, ".."}, {"c/d", AE_IFLNK, "../a/b"},
                                                  {"esc", AE_IFLNK, "c/d/../.."}})},
        {"links in a loop", tar_gz({exe, mark, {"l1", AE_IFLNK, "l2"}, {"l2", AE_IFLNK, "l1"}})},
        {"not an archive", std::string("just some bytes that are no archive")},
        {"a truncated archive", tar_gz({exe, mark, {"big", AE_IFREG, std::string(100000, 'b')}}).substr(0, 200)},
        // A small package whose gzip stream stops inside its trailer: libarchive fails to open it
        // and has no error text for that.
        {"a gzip stream cut inside its trailer",
         std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xed\xcd\x31\x0a\xc2\x40\x14\x04\xd0\x5f\x7b\x0a\x83\x07"
                     "\xc8\x6e\x20\xec\x79\x14\x04\x53\x18\x21\xab\x9e\xdf\x25\x8d\x60\xaf\x20\x79\xaf\x99\x61\x9a\xb9"
                     "\xde\x96\xe7\xb9\xd6\x69\x8e\xef\x49\x4d\x19\xc7\x35\x9b\xcf\x4c\x29\x0f\xef\xbe\xee\xa5\xe4\x1c"
                     "\xfb\x14\x3f\xf0\xa8\xf7\xe3\xd2\x2e\x63\x9b\x0e\x5d\x7f\x9a\xe6\xbe\x5e\x76\x01\x00\x00\x00\x00"
                     "\x00\x00\x00\x00\xc0\x1f\x79\x01\xbe\x75\xcb\x26",
                     108)},
    };
    // One snapshot serves every case, so anything a refused case left behind also shows up in
    // every later comparison.
    const auto old = tree();
    for (const auto& c : cases) {
        auto r = install(c.package);
        // The error text is printed only when the install failed, the only time it can be read.
        EXPECT_FALSE(r) << c.name;
        EXPECT_EQ(tree(), old) << c.name << ": " << (r ? "" : r.error());
        EXPECT_FALSE(fs::exists(pending())) << c.name;
    }
}

TEST_F(UpdateInstall, LinksThatStayInsideAreKept) {
    // Links that resolve inside are kept. a/b is the root, so via reaches icons/app.svg through
    // it. a/up targets b/a from inside a/, which is a/b/a, which is the root's "a": inside.
    auto r = install(tar_gz({release_entry(), marker_entry("0.1.44"), {"a/b", AE_IFLNK, ".."},
                             {"icons/app.svg", AE_IFREG, "<svg/>"}, {"via", AE_IFLNK, "a/b/icons/app.svg"},
                             {"a/up", AE_IFLNK, "b/a"}}));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_text(bundle() / "via"), "<svg/>");
}

// The bound is checked from what each entry declares, before its data is written.
TEST_F(UpdateInstall, UnpackedSizeAndEntriesAreBounded) {
    // 6000 bytes alone exceed the 5999 limit, while the whole package stays under 7000. Four
    // entries exceed a limit of 3.
    const std::string big = std::string(6000, 'x');
    struct Case {
        const char* name;
        uint64_t max_bytes, max_entries;
        bool ok;
    };
    const Case cases[] = {
        {"within both bounds", 7000, 10, true},
        {"more bytes than allowed", 5999, 10, false},
        {"more entries than allowed", 7000, 3, false},
    };
    for (const auto& c : cases) {
        // A fresh package for each case: the bounds are set on the request, not on the package.
        auto req = request(tar_gz({release_entry(), marker_entry("0.1.44"), {"big", AE_IFREG, big}, {"small", AE_IFREG, "s"}}));
        req.max_unpacked_bytes = c.max_bytes;
        req.max_unpacked_entries = c.max_entries;
        auto r = install_bundle(req);
        EXPECT_EQ(r.ok(), c.ok) << c.name << (r ? "" : ": " + r.error());
        // A successful case is rolled back at once, so the next case starts from the old bundle.
        // The "only-in-old" check confirms that after both outcomes.
        if (r) {
            EXPECT_TRUE(roll_back_pending_update(pending())) << c.name;
        }
        EXPECT_EQ(read_text(bundle() / "only-in-old"), "old") << c.name;
    }
    // The default byte bound is pinned at 2^30 bytes (1 GiB).
    EXPECT_EQ(kMaxUnpackedBytes, 1ull << 30);
}

// The updater replaces only a folder that says it is this application's bundle: an executable
// unpacked straight into a folder of the user's own files makes that folder no bundle.
TEST_F(UpdateInstall, AFolderThatIsNotThisApplicationsBundleIsRefused) {
    // Each case breaks the marker in one way and adds a file of the user's. The install must be
    // refused with "refused" in its error and the tree unchanged, and check_installable must
    // agree.
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"no marker", [&] { fs::remove(bundle() / "morvessin-bundle.json"); }},
        {"another application's marker",
         [&] { write_text(bundle() / "morvessin-bundle.json", R"({"identifier":"org.example.other","version":"1.0.0"})"); }},
        {"a marker without an identifier", [&] { write_text(bundle() / "morvessin-bundle.json", R"({"version":"0.1.43"})"); }},
        {"a marker that is a link", [&] {
             write_text(home() / "elsewhere.json", R"({"identifier":"io.morvessin.app","version":"0.1.43"})");
             fs::remove(bundle() / "morvessin-bundle.json");
             // A valid marker's content reached through a symlink: the refusal must come from the
             // link itself, not from what it points to.
             fs::create_symlink(home() / "elsewhere.json", bundle() / "morvessin-bundle.json");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        write_text(bundle() / "my-photo.jpg", "the user's own file");
        const auto before = tree();
        auto r = install(release("0.1.44"));
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find("refused"), std::string::npos) << r.error();
        EXPECT_EQ(tree(), before);
        EXPECT_FALSE(check_installable(bundle(), "io.morvessin.app"));
        // The valid marker is restored and the outside file removed, so each case starts from a
        // working bundle plus only its own change.
        mark_old();
        fs::remove(home() / "elsewhere.json");
    }
}

// Non-root loses write permission by clearing the write bits, first on the bundle, then on its
// parent. Root writes regardless of those bits, so ownership goes to another user ID instead. Both
// are undone before the next case.
TEST_F(UpdateInstall, OnlyABundleThisUserMayWriteIsInstallable) {
    EXPECT_TRUE(check_installable(bundle(), "io.morvessin.app"));
    struct Case {
        const char* name;
        fs::path folder;
    };
    for (const auto& c : {Case{"the bundle", bundle()}, Case{"the folder holding it", home()}}) {
        SCOPED_TRACE(c.name);
        auto perms = fs::status(c.folder).permissions();
        if (::geteuid() == 0) {
            // Root writes anything: what makes a system install is that someone else owns it.
            ASSERT_EQ(::lchown(c.folder.c_str(), 65534, 65534), 0);
        } else {
            fs::permissions(c.folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        }
        auto r = check_installable(bundle(), "io.morvessin.app");
        EXPECT_FALSE(r);
        // The error text is read only when the check failed.
        if (!r) {
            EXPECT_NE(r.error().find("is not this user's to write"), std::string::npos) << r.error();
        }
        if (::geteuid() == 0) {
            ASSERT_EQ(::lchown(c.folder.c_str(), 0, 0), 0);
        }
        fs::permissions(c.folder, perms);
    }
}

// Stopped after any step, in a process of its own that then dies, the install leaves what the
// next start settles into one whole bundle, old or new, whichever version that start runs.
TEST_F(UpdateInstall, AnInstallKilledBetweenAnyTwoStepsLeavesAWholeBundle) {
    write_text(home() / "mine.txt", "mine");
    const std::string package = release("0.1.44");
    for (bool exchange : {true, false}) {
        const std::vector<std::string> steps =
            exchange ? std::vector<std::string>{"recorded", "unpacked", "exchanged", "kept"}
                     : std::vector<std::string>{"recorded", "unpacked", "moved-aside", "kept"};
        for (const auto& stop_after : steps) {
            for (const char* next_start : {"0.1.43", "0.1.44"}) {
                const std::string context = std::string(exchange ? "exchange" : "two renames") + ", stopped after " +
                                            stop_after + ", next start runs " + next_start;
                auto req = request(package);
                // The install runs in a child so the hook can end it mid-way. _exit runs no
                // destructors or exit handlers, like a kill at that step.
                pid_t pid = ::fork();
                ASSERT_GE(pid, 0);
                if (pid == 0) {
                    // The hook lambda captures nothing, so it reads the step to stop at through a
                    // static set in the child.
                    static std::string stop;
                    stop = stop_after;
                    swap_test_hooks.no_exchange = !exchange;
                    swap_test_hooks.after_step = [](const char* step) {
                        if (stop == step) ::_exit(0);
                    };
                    bool ok = install_bundle(req).ok();
                    ::_exit(ok ? 0 : 1);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(pid, &status, 0), pid);
                // Exit status 0 comes either from the hook or from an install that finished.
                // Status 1 means the install failed before reaching the step.
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << context;
                // The settle result is not checked here; expect_whole_bundle decides from what is
                // on disk.
                settle_pending_update(pending(), next_start);
                expect_whole_bundle(context);
                // Back to the old bundle for the next case.
                if (read_bundle_marker(bundle()).value().version != "0.1.43") {
                    fs::remove_all(bundle());
                    write_script(bundle() / "morvessin", "echo old");
                    write_text(bundle() / "only-in-old", "old");
                    mark_old();
                }
            }
        }
    }
}

TEST_F(UpdateInstall, TheOldBundleStaysUntilTheNewVersionHasStarted) {
    write_text(home() / "mine.txt", "mine");
    const auto old = tree();
    for (bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "exchange" : "two renames");
        swap_test_hooks.no_exchange = !exchange;
        // no_exchange is reset right after the install, so the rollback below runs with the
        // default swap.
        ASSERT_TRUE(install_bundle(request(release("0.1.44"))));
        swap_test_hooks.no_exchange = false;
        // The record names the new version, the previous one, and the kept old bundle. The old
        // bundle still holds its 0.1.43 marker while the new executable is already live.
        auto kept = read_pending_update(pending());
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->version, "0.1.44");
        EXPECT_EQ(kept->previous, "0.1.43");
        EXPECT_EQ(read_bundle_marker(kept->kept).value().version, "0.1.43");
        EXPECT_EQ(read_text(bundle() / "morvessin"), "#!/bin/sh\necho 0.1.44\n");

        // The new version did not come up: the old bundle comes back, nothing else remains.
        ASSERT_TRUE(roll_back_pending_update(pending()));
        EXPECT_EQ(tree(), old);
        EXPECT_FALSE(fs::exists(pending()));
        EXPECT_FALSE(roll_back_pending_update(pending()));  // nothing is pending any more
    }
}

TEST_F(UpdateInstall, TheNextStartSettlesWhatItFinds) {
    write_text(home() / "mine.txt", "mine");
    struct Case {
        const char* name;
        const char* running;
        Settled what;
        const char* bundle_version;
        const char* note;
    };
    // If the running version matches, the update is committed. If another version runs, the result
    // is Mismatch, the 0.1.44 bundle stays, and a note is returned.
    const Case cases[] = {
        {"the new version starts", "0.1.44", Settled::Committed, "0.1.44", ""},
        {"another version starts", "0.1.43", Settled::Mismatch, "0.1.44",
         "vua cap nhat len 0.1.44 nhung dang chay 0.1.43 - lan mo nay khong cap nhat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(install_bundle(request(release("0.1.44"))));
        auto settled = settle_pending_update(pending(), c.running);
        EXPECT_EQ(settled.what, c.what);
        EXPECT_EQ(settled.note, c.note);
        expect_whole_bundle(c.name);
        EXPECT_EQ(read_bundle_marker(bundle()).value().version, c.bundle_version);
        fs::remove_all(bundle());
        write_script(bundle() / "morvessin", "echo old");
        write_text(bundle() / "only-in-old", "old");
        mark_old();
    }
    // With the record gone after settling, a later start finds nothing to settle.
    EXPECT_EQ(settle_pending_update(pending(), "0.1.43").what, Settled::Nothing);
}

// The bundle is reached through a symlinked parent folder. The install must write into the real
// folder and leave "link" itself a symlink rather than replacing it.
TEST_F(UpdateInstall, BundleReachedThroughASymlinkedFolder) {
    fs::create_directories(home() / "real");
    fs::rename(bundle(), home() / "real/bundle");
    fs::create_directory_symlink("real", home() / "link");
    target_.exe = home() / "link/bundle/morvessin";
    auto r = install(tar_gz({{"morvessin", AE_IFREG, "new", 0755}, {"sub/file", AE_IFREG, "f"}, marker_entry("0.1.44")}));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_text(home() / "real/bundle/morvessin"), "new");
    EXPECT_TRUE(fs::is_symlink(home() / "link"));
}

TEST_F(UpdateInstall, NoBundleFolderIsAnError) {
    fs::remove_all(bundle());
    // A missing bundle folder is an error, and the install must not create one.
    EXPECT_FALSE(install(release("0.1.44")));
    EXPECT_FALSE(fs::exists(bundle()));
}

TEST_F(UpdateInstall, MacAppBundleIsReplacedWhole) {
    // For the macOS target, the bundle is the .app folder three levels above the executable, so
    // packages must use the Contents/MacOS layout.
    BundleTarget mac(macos_target());
    fs::path app_dir = home() / "Morvessin.app";
    mac.exe = app_dir / "Contents/MacOS/morvessin";
    write_script(*mac.exe, "echo old");
    mark_bundle(app_dir, "0.1.43");
    // Built directly with the macOS target instead of the fixture's own target.
    auto u = Updater::build(update_context(config_, mac, paths_, clock_));
    ASSERT_TRUE(u);

    // not the .app layout
    EXPECT_FALSE(u->install(package_file(tar_gz({{"morvessin", AE_IFREG, "#!/bin/sh\n", 0755}, marker_entry("0.1.44")})),
                            "0.1.44"));
    EXPECT_EQ(read_text(*mac.exe), "#!/bin/sh\necho old\n");

    auto r = u->install(package_file(tar_gz({{"Contents/MacOS/morvessin", AE_IFREG, "new", 0755},
                                             {"Contents/Resources/may-chay/src/index.js", AE_IFREG, "r"},
                                             marker_entry("0.1.44")})),
                        "0.1.44");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_text(*mac.exe), "new");
    EXPECT_EQ(read_text(app_dir / "Contents/Resources/may-chay/src/index.js"), "r");
}

// A package unpacked by hand into a folder the user shares (~/bin) makes that folder the bundle.
// An update replaces what the bundle's package shipped and nothing else: the user's entries are
// in the new bundle, the very same files, and stay through the next update too.
TEST_F(UpdateInstall, ABundleFolderHoldingExtraFilesKeepsThem) {
    struct Case {
        const char* name;
        bool listed;  // the installed bundle's marker lists what its package shipped
    };
    // Both marker forms are covered. The user's tool, notes, nested script and link must survive
    // two updates in a row, keeping content, link target and executable bit.
    for (Case c : {Case{"a bundle whose marker lists its files", true}, Case{"a bundle installed before the list", false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(bundle());
        write_script(bundle() / "morvessin", "echo old");
        write_text(bundle() / "only-in-old", "old");
        if (c.listed)
            mark_old();
        else
            mark_bundle(bundle(), "0.1.43");
        write_script(bundle() / "mytool", "echo mine");
        write_text(bundle() / "notes.txt", "the user's notes");
        write_text(bundle() / "scripts/backup.sh", "rsync");
        fs::create_symlink("mytool", bundle() / "latest");

        ASSERT_TRUE(install(release("0.1.44")));
        ASSERT_EQ(settle_pending_update(pending(), "0.1.44").what, Settled::Committed);
        const auto marker = read_bundle_marker(bundle()).value();
        // The new marker lists only the package's own entries, which is why the second update also
        // treats the user's files as not its own.
        EXPECT_EQ(marker.files, (std::vector<std::string>{"morvessin", "morvessin-bundle.json"}));
        ASSERT_TRUE(install(tar_gz({{"morvessin", AE_IFREG, "#!/bin/sh\necho 0.1.45\n", 0755}, marker_entry("0.1.45")}),
                            "0.1.45"));
        ASSERT_EQ(settle_pending_update(pending(), "0.1.45").what, Settled::Committed);

        auto t = tree();
        EXPECT_EQ(t["bundle/morvessin"], "#!/bin/sh\necho 0.1.45\n");
        EXPECT_EQ(t["bundle/mytool"], "#!/bin/sh\necho mine\n");
        EXPECT_EQ(t["bundle/notes.txt"], "the user's notes");
        EXPECT_EQ(t["bundle/scripts/backup.sh"], "rsync");
        EXPECT_EQ(t["bundle/latest"], "-> mytool");
        EXPECT_NE(fs::status(bundle() / "mytool").permissions() & fs::perms::owner_exec, fs::perms::none);
        // The old version's own file goes when its marker said it shipped it; without a list
        // nothing tells it from the user's, and it stays.
        EXPECT_EQ(t.count("bundle/only-in-old"), c.listed ? 0u : 1u);
    }
}

// An entry the old bundle did not ship, which the new package would replace, is the user's: the
// install is refused and everything stays as it was.
TEST_F(UpdateInstall, AnUpdateThatWouldReplaceAUsersEntryIsRefused) {
    // notes.txt is not in the old bundle's list but is in the new package. The install must be
    // refused, with the file named in the error.
    write_text(bundle() / "notes.txt", "the user's notes");
    const auto before = tree();
    auto r = install(tar_gz({release_entry(), {"notes.txt", AE_IFREG, "release notes"}, marker_entry("0.1.44")}));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("refused"), std::string::npos) << r.error();
    EXPECT_NE(r.error().find("notes.txt"), std::string::npos) << r.error();
    EXPECT_EQ(tree(), before);
    EXPECT_FALSE(fs::exists(pending()));
}

// Whatever modes a signed package carries, nothing installed can be written by others (a set-id
// bit refuses the package: see the attacks' table).
TEST_F(UpdateInstall, NoInstalledEntryIsWritableByOthers) {
    // Group write on the bundle folder and 0777/0666 modes in the package must all end as 0755 for
    // folders and executables and 0644 for plain files.
    fs::permissions(bundle(), fs::perms(0775));
    auto r = install(tar_gz({{"morvessin", AE_IFREG, "#!/bin/sh\n", 0777},
                             {"open", AE_IFDIR, "", 0777},
                             {"open/file", AE_IFREG, "f", 0666},
                             {"group", AE_IFREG, "g", 0664},
                             marker_entry("0.1.44")}));
    ASSERT_TRUE(r) << r.error();
    const std::pair<const char*, unsigned> expected[] = {
        {"", 0755}, {"morvessin", 0755}, {"open", 0755}, {"open/file", 0644}, {"group", 0644}};
    for (const auto& [rel, mode] : expected) {
        struct stat st {};
        // lstat checks the entry itself. The 07777 mask keeps the permission, set-id and sticky
        // bits.
        ASSERT_EQ(::lstat((bundle() / rel).c_str(), &st), 0) << rel;
        EXPECT_EQ(st.st_mode & 07777, mode) << rel;
    }
}

// Others who may write the folder holding the bundle could swap what an install puts there.
TEST_F(UpdateInstall, AFolderOthersMayWriteGetsNoInstall) {
    const auto own = fs::status(home()).permissions();
    // Group-writable, others-writable, and world-writable with the sticky bit: each must be
    // refused by both the install and check_installable.
    for (unsigned mode : {0770u, 0707u, 01777u}) {
        SCOPED_TRACE(mode);
        fs::permissions(home(), fs::perms(mode));
        const auto before = tree();
        auto r = install(release("0.1.44"));
        auto installable = check_installable(bundle(), "io.morvessin.app");
        // The mode is restored before any ASSERT, so an assertion that ends the test early cannot
        // leave home open to others.
        fs::permissions(home(), own);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find("can be written by other users"), std::string::npos) << r.error();
        ASSERT_FALSE(installable);
        EXPECT_NE(installable.error().find("can be written by other users"), std::string::npos) << installable.error();
        EXPECT_EQ(tree(), before);
    }
    // With the original mode back, the same package installs.
    EXPECT_TRUE(install(release("0.1.44")));
}

// What is unpacked is the file whose signature was checked: a package put in its place by name
// after the download is never read.
TEST_F(UpdateInstall, UnpacksTheVerifiedFileNotWhatNowHasItsName) {
    const std::string good = release("0.1.44");
    route("/pkg", TlsPeer::reply(200, good, "application/octet-stream"));
    auto u = updater();
    ASSERT_TRUE(u) << u.error();
    // The offer carries a signature made over the served package. The progress callback ignores
    // its byte counts.
    auto file = u->download({"0.1.44", peer_.origin() + "/pkg", sign(good)}, std::chrono::seconds(30),
                            [](uint64_t, std::optional<uint64_t>) {});
    ASSERT_TRUE(file) << file.error();
    const fs::path swapped = home() / "swapped.tar.gz";
    write_text(swapped, tar_gz({{"morvessin", AE_IFREG, "#!/bin/sh\necho evil\n", 0755}, marker_entry("0.1.44")}));
    // The rename replaces only the name. The test expects the install to unpack the file it
    // already holds, so the bundle prints 0.1.44.
    fs::rename(swapped, file->path());
    auto r = u->install(*file, "0.1.44");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_text(bundle() / "morvessin"), "#!/bin/sh\necho 0.1.44\n");
}

TEST(UpdateTarget, ProfilesNameTheirUpdateFacts) {
    const Target& linux = linux_target();
    const Target& mac = macos_target();
    EXPECT_EQ(linux.update_target_name(), "linux");
    EXPECT_EQ(mac.update_target_name(), "darwin");
    // The "-app" key comes first, matching the order the manifest check prefers.
    EXPECT_EQ(linux.update_platform_keys(),
              (std::vector<std::string>{"linux-" + linux.arch_name() + "-app", "linux-" + linux.arch_name()}));
    EXPECT_EQ(mac.update_platform_keys(), (std::vector<std::string>{"darwin-x86_64-app", "darwin-x86_64"}));
    // Linux takes the executable's folder as the bundle. macOS climbs from Contents/MacOS up to
    // the .app folder.
    EXPECT_EQ(linux.bundle_dir("/opt/morvessin/bundle/morvessin"), fs::path("/opt/morvessin/bundle"));
    EXPECT_EQ(mac.bundle_dir("/Applications/Morvessin.app/Contents/MacOS/morvessin"),
              fs::path("/Applications/Morvessin.app"));
}

}  // namespace
}  // namespace vo::testing
