#include "core/file_write.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "home_fixture.h"

namespace vo::testing {
namespace {

// A pid that belonged to a process which has ended and been reaped.
pid_t pid_of_an_ended_process() {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Writers killed mid-save leave their temporary file behind; a later whole save removes the ones
// whose writer is gone, and nothing else.
TEST(ReplaceFile, RemovesTemporaryFilesOfWritersThatAreGoneAndNothingElse) {
    TempDir dir;
    const fs::path target = dir.path() / "cau-hinh.json";
    const std::string gone = std::to_string(pid_of_an_ended_process());
    const std::string alive = std::to_string(::getppid());
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {".cau-hinh.json.tmp-" + gone + "-0", true},
        {".cau-hinh.json.tmp-" + gone + "-17", true},
        {".cau-hinh.json.tmp-" + alive + "-0", false},          // a writer still at work
        {".cau-hinh.json.tmp-" + std::to_string(::getpid()) + "-99", false},  // this process's own
        {".config.json.tmp-" + gone + "-0", false},              // another file's
        {".cau-hinh.json.tmp-" + gone, false},                   // not a name this writer makes
        {".cau-hinh.json.tmp-x-0", false},
        {"cau-hinh.json.hong-1700000000", false},
    };
    for (const auto& c : cases) write_text(dir.path() / c.name, "left\n");

    ASSERT_EQ(replace_file(target, "{}", 0600), 0);

    EXPECT_EQ(read_text(target), "{}");
    for (const auto& c : cases) EXPECT_EQ(!fs::exists(dir.path() / c.name), c.removed) << c.name;
}

TEST(ReplaceFile, AFailedReplaceLeavesOtherTemporaryFilesAlone) {
    TempDir dir;
    const fs::path target = dir.path() / "cau-hinh.json";
    fs::create_directory(target);  // a folder in the way: the rename fails
    const fs::path stale = dir.path() / (".cau-hinh.json.tmp-" + std::to_string(pid_of_an_ended_process()) + "-0");
    write_text(stale, "left\n");

    EXPECT_NE(replace_file(target, "{}", 0600), 0);
    EXPECT_TRUE(fs::exists(stale));
}

// A flagged rename as file systems without it answer: NFS, eCryptfs, 9p and FUSE ones refuse the
// flag, older kernels lack the call.
template <int Errno>
int refusing_rename(const char*, const char*) {
    errno = Errno;
    return -1;
}

TEST(MoveWithoutReplacing, WorksWithoutTheFlaggedRenameAndNeverReplacesATakenName) {
    struct Case {
        const char* name;
        NoReplaceRename rename;
    };
    const Case cases[] = {
        {"flagged rename", system_noreplace_rename},
        {"flag refused (EINVAL)", refusing_rename<EINVAL>},
        {"no such call (ENOSYS)", refusing_rename<ENOSYS>},
        {"not supported (EOPNOTSUPP)", refusing_rename<EOPNOTSUPP>},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path from = dir.path() / "cau-hinh.json", to = dir.path() / "cau-hinh.json.hong-1";
        write_text(from, "first");
        ASSERT_EQ(move_without_replacing(from, to, c.rename), 0);
        EXPECT_FALSE(fs::exists(from));
        EXPECT_EQ(read_text(to), "first");

        write_text(from, "second");
        EXPECT_EQ(move_without_replacing(from, to, c.rename), EEXIST);
        EXPECT_EQ(read_text(from), "second");
        EXPECT_EQ(read_text(to), "first");

        // A link is moved as itself, never followed, even one that leads back to itself.
        const fs::path loop = dir.path() / "loop", moved = dir.path() / "loop.hong";
        fs::create_symlink("loop", loop);
        ASSERT_EQ(move_without_replacing(loop, moved, c.rename), 0);
        EXPECT_FALSE(fs::exists(fs::symlink_status(loop)));
        EXPECT_EQ(fs::read_symlink(moved), "loop");
    }
}

TEST(MoveWithoutReplacing, OtherRefusalsOfTheRenameArePassedOnWithNothingLinked) {
    TempDir dir;
    const fs::path from = dir.path() / "a", to = dir.path() / "b";
    write_text(from, "x");
    EXPECT_EQ(move_without_replacing(from, to, refusing_rename<EACCES>), EACCES);
    EXPECT_TRUE(fs::exists(from));
    EXPECT_FALSE(fs::exists(to));
}

}  // namespace
}  // namespace vo::testing
