// Installing a package in place of the bundle: real archives, real folders. A refused package
// leaves the old bundle exactly as it was and nothing of the new one behind.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include "update/bundle_install.h"
#include "update_fixture.h"

namespace vo::testing {
namespace {

// One entry of a hand-made archive.
struct Entry {
    std::string path;
    // The entry defaults to a regular file with mode 0644, which is not executable.
    unsigned type = AE_IFREG;
    // For a hard link, content is the path of the entry it links to.
    std::string content;  // file data, or the link target
    unsigned mode = 0644;
    bool hardlink = false;
};

// Writes the entries as a gzip-compressed pax archive built in memory, in their given order;
// libarchive's return codes are not checked, so a bad entry shows up only in the bytes.
std::string tar_gz(const std::vector<Entry>& entries) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    // The write callback appends each buffer to `out` and reports all n bytes as written.
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
            static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
            return static_cast<la_ssize_t>(n);
        },
        nullptr);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.mode);
        // A hard link gets no size and no data, so it reads as a second name for an earlier entry.
        if (e.hardlink) {
            archive_entry_set_hardlink(entry, e.content.c_str());
        } else if (e.type == AE_IFLNK) {
            archive_entry_set_symlink(entry, e.content.c_str());
        } else if (e.type == AE_IFREG) {
            // The size goes into the header, and exactly that many data bytes follow it.
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        }
        archive_write_header(a, entry);
        if (e.type == AE_IFREG && !e.hardlink) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    // Closing flushes the gzip trailer into `out`, which must happen before freeing the archive
    // and returning.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// The old bundle holds an executable script, a runner file and a file that no new package ships,
// so a replacement shows in the tree.
class UpdateInstall : public UpdateFixture {
protected:
    UpdateInstall() {
        write_script(bundle() / "morvessin", "echo old");
        write_text(bundle() / "resources/may-chay/src/index.js", "old runner");
        write_text(bundle() / "only-in-old", "old");
    }
    // Every file under the folder that holds the bundle, with its content (links as "-> target").
    std::map<std::string, std::string> tree() const {
        std::map<std::string, std::string> t;
        for (auto it = fs::recursive_directory_iterator(home()); it != fs::recursive_directory_iterator(); ++it) {
            std::string rel = it->path().lexically_relative(home()).string();
            if (rel.rfind(".local", 0) == 0) continue;  // the shell's data folder
            if (it->is_symlink())
                t[rel] = "-> " + fs::read_symlink(it->path()).string();
            else if (it->is_regular_file())
                t[rel] = read_text(it->path());
            else
                t[rel] = "/";
        }
        return t;
    }
    // Builds a fresh updater each time, so changes to `target_` made by a test, such as the exe
    // path, take effect.
    Status install(const std::string& package) { return updater().value().install(package); }
};

TEST_F(UpdateInstall, GoodPackageReplacesTheBundle) {
    TempDir source;
    write_script(source.path() / "morvessin", "echo new");
    write_text(source.path() / "resources/may-chay/src/index.js", "new runner");
    write_text(source.path() / "icons/morvessin.svg", "<svg/>");
    fs::create_symlink("icons/morvessin.svg", source.path() / "icon-link");
    auto package = dev::pack_folder(source.path());
    ASSERT_TRUE(package) << package.error();
    // Taken before the install, to show the replaced folder keeps the old folder's permissions.
    auto before = fs::status(bundle()).permissions();

    // What an install cut short left beside the bundle goes; anything else there stays.
    write_text(home() / ".bundle.new-AbC123/morvessin", "half");
    write_text(home() / ".bundle.old-XyZ789/morvessin", "older");
    write_text(home() / ".bundle.keep-me", "mine");

    auto r = install(*package);
    ASSERT_TRUE(r) << r.error();
    // The expected tree holds no only-in-old and neither leftover folder, so the bundle is swapped
    // whole and not merged.
    EXPECT_EQ(tree(), (std::map<std::string, std::string>{{".bundle.keep-me", "mine"},
                                                          {"bundle", "/"},
                                                          {"bundle/morvessin", "#!/bin/sh\necho new\n"},
                                                          {"bundle/icons", "/"},
                                                          {"bundle/icons/morvessin.svg", "<svg/>"},
                                                          {"bundle/icon-link", "-> icons/morvessin.svg"},
                                                          {"bundle/resources", "/"},
                                                          {"bundle/resources/may-chay", "/"},
                                                          {"bundle/resources/may-chay/src", "/"},
                                                          {"bundle/resources/may-chay/src/index.js", "new runner"}}));
    EXPECT_NE(fs::status(bundle() / "morvessin").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fs::status(bundle()).permissions(), before);
}

TEST_F(UpdateInstall, RefusedPackagesLeaveTheOldBundleWhole) {
    // A valid executable sits in every case, so each one fails only because of the entry it adds.
    const Entry exe{"morvessin", AE_IFREG, "#!/bin/sh\n", 0755};
    struct Case {
        const char* name;
        std::string package;
    };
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
        {"no executable", tar_gz({{"resources/x", AE_IFREG, "x"}})},
        {"executable not executable", tar_gz({{"morvessin", AE_IFREG, "x", 0644}})},
        {"executable is a folder", tar_gz({{"morvessin", AE_IFDIR, "", 0755}})},
        {"executable is a link", tar_gz({{"real", AE_IFREG, "x", 0755}, {"morvessin", AE_IFLNK, "real"}})},
        {"not an archive", std::string("just some bytes that are no archive")},
        {"a truncated archive", tar_gz({exe, {"big", AE_IFREG, std::string(100000, 'b')}}).substr(0, 200)},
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
    // One snapshot for every case: a refused install must restore the old bundle and leave no
    // folder beside it, or the next case's comparison fails too.
    const auto old = tree();
    for (const auto& c : cases) {
        auto r = install(c.package);
        EXPECT_FALSE(r) << c.name;
        EXPECT_EQ(tree(), old) << c.name << ": " << (r ? "" : r.error());
    }
}

TEST_F(UpdateInstall, BundleReachedThroughASymlinkedFolder) {
    fs::create_directories(home() / "real");
    fs::rename(bundle(), home() / "real/bundle");
    fs::create_directory_symlink("real", home() / "link");
    // The updater gets the bundle's path through the symlinked folder.
    target_.exe = home() / "link/bundle/morvessin";
    auto r = install(tar_gz({{"morvessin", AE_IFREG, "new", 0755}, {"sub/file", AE_IFREG, "f"}}));
    ASSERT_TRUE(r) << r.error();
    // The new file lands in the real folder, and the link itself stays a link instead of being
    // replaced by a folder.
    EXPECT_EQ(read_text(home() / "real/bundle/morvessin"), "new");
    EXPECT_TRUE(fs::is_symlink(home() / "link"));
}

TEST_F(UpdateInstall, NoBundleFolderIsAnError) {
    fs::remove_all(bundle());
    EXPECT_FALSE(install(tar_gz({{"morvessin", AE_IFREG, "x", 0755}})));
    // A failed install does not create the bundle folder.
    EXPECT_FALSE(fs::exists(bundle()));
}

TEST_F(UpdateInstall, MacAppBundleIsReplacedWhole) {
    BundleTarget mac(macos_target());
    App mac_app{config_, mac, env_, paths_, shell_, state_, clock_, {"morvessin"}};
    fs::path app_dir = home() / "Morvessin.app";
    mac.exe = app_dir / "Contents/MacOS/morvessin";
    write_script(*mac.exe, "echo old");
    // The macOS updater is built from a whole App with a 15-second limit, not from the fixture's
    // context.
    auto u = Updater::build(mac_app, std::chrono::seconds(15));
    ASSERT_TRUE(u);

    // A package with the executable at its top level does not match the .app layout, so it is
    // refused and the old script stays as it was.
    EXPECT_FALSE(u->install(tar_gz({{"morvessin", AE_IFREG, "#!/bin/sh\n", 0755}})));  // not the .app layout
    EXPECT_EQ(read_text(*mac.exe), "#!/bin/sh\necho old\n");

    // A package laid out like the .app is accepted, and both its files end up under the .app
    // folder.
    auto r = u->install(tar_gz({{"Contents/MacOS/morvessin", AE_IFREG, "new", 0755},
                                {"Contents/Resources/may-chay/src/index.js", AE_IFREG, "r"}}));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_text(*mac.exe), "new");
    EXPECT_EQ(read_text(app_dir / "Contents/Resources/may-chay/src/index.js"), "r");
}

TEST(UpdateTarget, ProfilesNameTheirUpdateFacts) {
    const Target& linux = linux_target();
    const Target& mac = macos_target();
    EXPECT_EQ(linux.update_target_name(), "linux");
    EXPECT_EQ(mac.update_target_name(), "darwin");
    EXPECT_EQ(linux.update_platform_keys(),
              (std::vector<std::string>{"linux-" + linux.arch_name() + "-app", "linux-" + linux.arch_name()}));
    // The macOS profile's architecture is x86_64 here, while the Linux keys follow whatever
    // arch_name() gives.
    EXPECT_EQ(mac.update_platform_keys(), (std::vector<std::string>{"darwin-x86_64-app", "darwin-x86_64"}));
    // On Linux the bundle is the executable's folder, and on macOS it is the .app three levels
    // above Contents/MacOS/morvessin.
    EXPECT_EQ(linux.bundle_dir("/opt/morvessin/bundle/morvessin"), fs::path("/opt/morvessin/bundle"));
    EXPECT_EQ(mac.bundle_dir("/Applications/Morvessin.app/Contents/MacOS/morvessin"),
              fs::path("/Applications/Morvessin.app"));
}

}  // namespace
}  // namespace vo::testing
