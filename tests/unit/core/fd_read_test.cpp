/*
 * Tests read_file, which returns a whole file's bytes or the system's error text with its number.
 * Also tests UniqueFd, the single owner of a descriptor. UniqueFd closes its descriptor when
 * destroyed, replaced or closed, hands it over on move, and gives it up without closing on
 * release.
 */
#include "core/fd_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "core/unique_fd.h"
#include "home_fixture.h"

namespace vo::testing {
namespace {

// F_GETFD fails on a descriptor that isn't open, so this tells whether a close has happened.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(ReadFile, GivesTheWholeContentOrTheSystemsErrorText) {
    TempDir dir;
    // Larger than one read, with bytes that are not text.
    std::string big(10000, 'x');
    // A zero byte and a 0xff byte check that reading neither stops at NUL nor needs valid text.
    big[0] = '\0';
    big[9999] = '\xff';
    write_text(dir.path() / "big", big);
    write_text(dir.path() / "empty", "");
    write_text(dir.path() / "plain", "plain");

    struct Case {
        fs::path path;
        bool ok;
        std::string expected;  // the content, or the error text
    };
    const Case cases[] = {
        {dir.path() / "big", true, big},
        {dir.path() / "empty", true, ""},
        {dir.path() / "missing", false, "No such file or directory (os error 2)"},
        {dir.path(), false, "Is a directory (os error 21)"},
        {dir.path() / "plain" / "below", false, "Not a directory (os error 20)"},
    };
    for (const auto& c : cases) {
        auto text = read_file(c.path);
        ASSERT_EQ(text.ok(), c.ok) << c.path;
        EXPECT_EQ(c.ok ? *text : text.error(), c.expected) << c.path;
    }
}

TEST(UniqueFd, ClosesExactlyOnceWhoeverHoldsItLast) {
    int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        UniqueFd first{raw};
        {
            UniqueFd second = std::move(first);
            EXPECT_FALSE(first);
            EXPECT_EQ(second.get(), raw);
        }
        // second closed raw when it left scope, and the moved-from first must not close it again.
        EXPECT_FALSE(is_open(raw));
    }

    UniqueFd replaced{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
    int old = replaced.get();
    replaced = UniqueFd{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
    ASSERT_NE(replaced.get(), old);  // opened while the old one was still held
    EXPECT_FALSE(is_open(old));
    EXPECT_TRUE(is_open(replaced.get()));

    int kept = replaced.release();
    EXPECT_FALSE(replaced);
    // release gives up ownership without closing, so the descriptor stays open.
    EXPECT_TRUE(is_open(kept));
    UniqueFd closing{kept};
    // close returns 0 on success and leaves the object empty.
    EXPECT_EQ(closing.close(), 0);
    EXPECT_FALSE(closing);
    EXPECT_FALSE(is_open(kept));
    EXPECT_EQ(closing.close(), 0);  // nothing left to close
}

}  // namespace
}  // namespace vo::testing
