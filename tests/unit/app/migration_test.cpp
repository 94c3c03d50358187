/*
 * Checks that migrate_legacy_data moves the data, web-storage and cache folders from the legacy
 * identifier to the new one, and checks the summary text it returns. Each test lays out files
 * under the fixture's home and runs the migration on the fixture's paths_. It then inspects the
 * folders, the loaded settings or paths_.data_dir(). The pairs are handled in data, web, cache
 * order, and the summary joins one entry per moved or failed pair with "; ". A failed data move
 * points paths_ back at the old folder for the rest of the run, while a failed cache move does
 * not.
 */
#include "core/migration.h"

#include "app/startup.h"
#include "core/settings.h"
#include "fixtures.h"

namespace vo::testing {
namespace {

// These helpers spell out the Linux layout that the fixture's paths_ resolve to under home().
// old_* use the legacy identifier and new_* the current one.
class Migration : public AppFixture {
protected:
    fs::path share() const { return home() / ".local/share"; }
    fs::path old_data() const { return share() / "vn.kelbrun.qtx"; }
    // Web storage sits in its own webkitgtk folder under share, so it forms a separate pair from
    // the data folder even though both share a parent.
    fs::path old_web() const { return share() / "webkitgtk/vn.kelbrun.qtx"; }
    fs::path old_cache() const { return home() / ".cache/vn.kelbrun.qtx"; }
    fs::path new_data() const { return share() / "io.morvessin.app"; }
    fs::path new_web() const { return share() / "webkitgtk/io.morvessin.app"; }
    fs::path new_cache() const { return home() / ".cache/io.morvessin.app"; }
};

// No successor exists, so each pair is renamed. The summary lists all three in data, web, cache
// order. The first call also consumes every old folder, which is why a second call returns an
// empty string.
TEST_F(Migration, AllThreePairsMoveInOrder) {
    write_text(old_data() / "cau-hinh.json", R"({"nut":"cu","token":"t"})");
    write_text(old_web() / "cookies", "c");
    write_text(old_cache() / "blob", "b");
    std::string summary = migrate_legacy_data(paths_, "io.morvessin.app");
    EXPECT_EQ(summary, "doi ten " + old_data().string() + " -> " + new_data().string() + "; doi ten " +
                           old_web().string() + " -> " + new_web().string() + "; doi ten " + old_cache().string() +
                           " -> " + new_cache().string());
    EXPECT_FALSE(fs::exists(old_data()));
    EXPECT_EQ(read_text(new_web() / "cookies"), "c");
    EXPECT_EQ(read_text(new_cache() / "blob"), "b");
    // The "nut" value written into the old folder comes back as node_id, which shows the settings
    // file travelled with the rename.
    EXPECT_EQ(load_settings(paths_).node_id, "cu");
    // The next start has nothing to do.
    EXPECT_EQ(migrate_legacy_data(paths_, "io.morvessin.app"), "");
}

// A successor that already has content blocks its pair: the data pair is left alone and goes
// unreported. An empty successor folder is replaced. The web pair has no old folder, so it is
// skipped without a summary entry.
TEST_F(Migration, NonEmptySuccessorWinsAndEmptyOneIsReplaced) {
    write_text(old_data() / "a", "old");
    write_text(new_data() / "b", "new");
    fs::create_directories(old_cache());
    write_text(old_cache() / "x", "cache");
    fs::create_directories(new_cache());
    std::string summary = migrate_legacy_data(paths_, "io.morvessin.app");
    EXPECT_EQ(summary, "doi ten " + old_cache().string() + " -> " + new_cache().string());
    EXPECT_TRUE(fs::exists(old_data() / "a"));
    EXPECT_EQ(read_text(new_data() / "b"), "new");
    EXPECT_EQ(read_text(new_cache() / "x"), "cache");
}

TEST_F(Migration, FailedDataMoveKeepsUsingTheOldFolderForThisRun) {
    write_text(old_data() / "cau-hinh.json", R"({"nut":"cu","token":"t"})");
    // A regular file at the new data path makes the rename fail. The summary then carries the OS
    // error text and says the old folder stays in use.
    write_text(new_data(), "a file in the way");
    std::string summary = migrate_legacy_data(paths_, "io.morvessin.app");
    EXPECT_EQ(summary, "KHONG doi ten duoc " + old_data().string() + " (Not a directory (os error 20)) - dung tiep thu muc cu");
    // Because data_dir now points at the old folder, settings are read from there and the log
    // written below lands there too.
    EXPECT_EQ(paths_.data_dir(), old_data());
    EXPECT_EQ(load_settings(paths_).node_id, "cu");
    log_line(app_, "x");
    EXPECT_TRUE(fs::exists(old_data() / "logs/vo.log"));
}

// Only the data pair redirects paths_. A cache failure is reported in the summary, but data_dir
// stays on the new folder.
TEST_F(Migration, FailedCacheMoveDoesNotRedirect) {
    write_text(old_cache() / "x", "cache");
    write_text(new_cache(), "a file in the way");
    std::string summary = migrate_legacy_data(paths_, "io.morvessin.app");
    EXPECT_NE(summary.find("KHONG doi ten duoc " + old_cache().string()), std::string::npos);
    EXPECT_EQ(paths_.data_dir(), new_data());
}

// Migrating to the legacy identifier itself yields nothing. Without HOME, Paths cannot derive any
// pair. In both cases the old folder is untouched.
TEST_F(Migration, NothingWithoutHomeOrUnderTheLegacyIdentifier) {
    write_text(old_data() / "a", "old");
    EXPECT_EQ(migrate_legacy_data(paths_, "vn.kelbrun.qtx"), "");
    Env no_home;
    Paths p(linux_target(), no_home, "io.morvessin.app");
    EXPECT_EQ(migrate_legacy_data(p, "io.morvessin.app"), "");
    EXPECT_TRUE(fs::exists(old_data() / "a"));
}

// A symlink to a missing target counts as no old folder. Nothing is renamed, no link appears at
// the new path, and the old link stays in place.
TEST_F(Migration, LegacyLinkToNothingIsNoFolderToMove) {
    fs::create_directories(share());
    fs::create_directory_symlink(home() / "gone", old_data());
    EXPECT_EQ(migrate_legacy_data(paths_, "io.morvessin.app"), "");
    EXPECT_FALSE(fs::is_symlink(new_data()));
    EXPECT_TRUE(fs::is_symlink(old_data()));
}

// On macOS the pairs are, in order, Library/Application Support, Library/WebKit and
// Library/Caches. app_data_dir matches the first pair's new path.
TEST(MigrationProfiles, MacPairsLiveUnderLibrary) {
    Env env(std::map<std::string, std::string>{{"HOME", "/Users/u"}});
    auto pairs = macos_target().legacy_pairs(env, "vn.kelbrun.qtx", "io.morvessin.app");
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].old_path, "/Users/u/Library/Application Support/vn.kelbrun.qtx");
    EXPECT_EQ(pairs[0].new_path, "/Users/u/Library/Application Support/io.morvessin.app");
    EXPECT_EQ(pairs[1].new_path, "/Users/u/Library/WebKit/io.morvessin.app");
    EXPECT_EQ(pairs[2].old_path, "/Users/u/Library/Caches/vn.kelbrun.qtx");
    EXPECT_EQ(macos_target().app_data_dir(env, "io.morvessin.app"),
              fs::path("/Users/u/Library/Application Support/io.morvessin.app"));
}

// An absolute XDG_DATA_HOME replaces .local/share for the data and web pairs. A relative
// XDG_CACHE_HOME is ignored, so the cache falls back to HOME/.cache.
TEST(MigrationProfiles, LinuxFoldersFollowXdgVariables) {
    Env env(std::map<std::string, std::string>{
        {"HOME", "/home/u"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "relative/ignored"}});
    auto pairs = linux_target().legacy_pairs(env, "vn.kelbrun.qtx", "io.morvessin.app");
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].new_path, "/d/io.morvessin.app");
    EXPECT_EQ(pairs[1].new_path, "/d/webkitgtk/io.morvessin.app");
    EXPECT_EQ(pairs[2].new_path, "/home/u/.cache/io.morvessin.app");
    // With an empty environment app_data_dir has no answer, and Paths falls back to the current
    // directory.
    Env none;
    EXPECT_FALSE(linux_target().app_data_dir(none, "io.morvessin.app"));
    Paths p(linux_target(), none, "io.morvessin.app");
    EXPECT_EQ(p.data_dir(), fs::path("."));
}

// setup_hook writes the start line, then each summary it is given, then the desktop facts line,
// all stamped with the fixture clock's fixed time.
TEST_F(Migration, SummaryIsLoggedRightAfterTheStartLine) {
    write_text(old_data() / "a", "old");
    std::string summary = migrate_legacy_data(paths_, "io.morvessin.app");
    ASSERT_TRUE(setup_hook(app_, {summary}));
    EXPECT_EQ(vo_log(), "[1760000000] mo vo 0.1.43 (linux x86_64)\n[1760000000] " + summary + "\n[1760000000] " +
                           kFakeDesktopFactsLine + "\n");
}

}  // namespace
}  // namespace vo::testing
