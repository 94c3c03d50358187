/*
 * Checks keep_tree_private on a webkitgtk data tree in a temporary folder. Each folder becomes
 * 0700 and each file keeps only its owner's bits, so 0644 becomes 0600 and 0755 becomes 0700. A
 * file outside the tree, reached only through a symlink inside it, keeps its mode. A root that
 * does not exist gives false.
 */
#include "core/private_files.h"

#include <sys/stat.h>

#include "home_fixture.h"

namespace vo::testing {
namespace {

// lstat reads the link itself rather than its target. The mask 07777 keeps the permission, setuid,
// setgid and sticky bits and drops the file type. A failed lstat is recorded as a test failure,
// and the zeroed mode is returned.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Website data as an earlier version left it: folders and files open to every user.
TEST(KeepTreePrivate, FilesKeepOnlyTheirOwnersBitsAndFoldersBecome0700) {
    TempDir dir;
    const fs::path data = dir.path() / "webkitgtk";
    write_text(data / "cookies.sqlite", "c");
    write_text(data / "WebKitCache/Version 17/Records/abc/Resource/1", "r");
    write_text(data / "run.sh", "#!/bin/sh\n");
    const fs::path outside = dir.path() / "elsewhere";
    write_text(outside, "not ours to change");
    fs::create_symlink(outside, data / "link");
    struct Entry {
        fs::path path;
        mode_t before, after;
    };
    const Entry entries[] = {
        {data, 0755, 0700},
        {data / "WebKitCache", 0775, 0700},
        {data / "WebKitCache/Version 17/Records/abc/Resource", 0755, 0700},
        {data / "cookies.sqlite", 0644, 0600},
        {data / "WebKitCache/Version 17/Records/abc/Resource/1", 0666, 0600},
        {data / "run.sh", 0755, 0700},
        {outside, 0644, 0644},  // behind a link: never followed
    };
    for (const auto& e : entries) ASSERT_EQ(::chmod(e.path.c_str(), e.before), 0) << e.path;

    EXPECT_TRUE(keep_tree_private(data));
    for (const auto& e : entries) EXPECT_EQ(mode_of(e.path), e.after) << e.path;
    EXPECT_FALSE(keep_tree_private(dir.path() / "missing"));
}

}  // namespace
}  // namespace vo::testing
