/*
 * Checks log_line, which appends "[epoch seconds] text" lines to logs/vo.log under the data
 * directory. It creates the folders with owner-only modes and writes 0 for a clock set before the
 * epoch. A file over 5 MiB is moved to vo.log.1 before the next line is written. When the data
 * directory cannot be made, the line is dropped without touching what is there.
 */
#include "core/shell_log.h"

#include <sys/stat.h>

#include "home_fixture.h"

namespace vo::testing {
namespace {

class ShellLog : public HomeFixture {};

TEST_F(ShellLog, FirstLineCreatesTheFolderAndUsesEpochSeconds) {
    // 1760000000999 ms is cut down to 1760000000 s, not rounded up to ...001.
    clock_.set_system(std::chrono::system_clock::time_point(std::chrono::milliseconds(1760000000999)));
    log_line(paths_, clock_, "mo vo 0.1.43 (linux x86_64)");
    log_line(paths_, clock_, "đổi tên /tmp/ä → x");
    // Both lines are appended in order, and non-ASCII bytes are written unchanged.
    EXPECT_EQ(vo_log(), "[1760000000] mo vo 0.1.43 (linux x86_64)\n[1760000000] đổi tên /tmp/ä → x\n");
}

TEST_F(ShellLog, LogFolderAndFileAreTheOwnersAlone) {
    ::mode_t old_mask = ::umask(022);
    // With umask 022 the defaults would give group and others read access, so the owner-only modes
    // below must come from log_line.
    log_line(paths_, clock_, "mo vo");
    ::umask(old_mask);
    EXPECT_EQ(fs::status(data_dir()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(data_dir() / "logs").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(data_dir() / "logs" / "vo.log").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ShellLog, ClockBeforeTheEpochWritesZero) {
    clock_.set_system(std::chrono::system_clock::time_point(std::chrono::seconds(-5)));
    log_line(paths_, clock_, "x");
    EXPECT_EQ(vo_log(), "[0] x\n");
}

TEST_F(ShellLog, RotatesOnlyAboveFiveMebibytes) {
    fs::path log = data_dir() / "logs" / "vo.log";
    fs::path rotated = data_dir() / "logs" / "vo.log.1";
    struct Case {
        std::uintmax_t size;
        bool rotates;
    };
    // 5242880 is exactly 5 MiB and is kept; one byte more moves the file to vo.log.1.
    for (Case c : {Case{5242880, false}, Case{5242881, true}}) {
        SCOPED_TRACE(c.size);
        // Rewritten for each case, so a rotation shows up as this copy being replaced by the full
        // log.
        write_text(rotated, "older copy");
        write_text(log, std::string(c.size, 'x'));
        log_line(paths_, clock_, "next");
        if (c.rotates) {
            EXPECT_EQ(fs::file_size(rotated), c.size);
            EXPECT_EQ(vo_log(), "[1760000000] next\n");
        } else {
            EXPECT_EQ(read_text(rotated), "older copy");
            EXPECT_EQ(fs::file_size(log), c.size + std::string("[1760000000] next\n").size());
        }
    }
}

TEST_F(ShellLog, UnwritableDataDirectoryLosesLinesSilently) {
    fs::create_directories(data_dir().parent_path());
    // A plain file stands where the data folder goes, so making the folders fails and the file
    // must stay as it was.
    write_text(data_dir(), "a file where the folder should be");
    log_line(paths_, clock_, "lost");
    EXPECT_EQ(read_text(data_dir()), "a file where the folder should be");
}

}  // namespace
}  // namespace vo::testing
