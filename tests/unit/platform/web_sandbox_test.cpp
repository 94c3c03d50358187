/*
 * Checks that try_bubblewrap runs the bwrap program it is given under a time limit and returns
 * success or a one-line reason, and that bubblewrap_failure turns captured standard error into
 * that reason. Each case writes a small shell script named bwrap into a fresh temporary folder and
 * plays a way real bubblewrap can behave: success, refusal by AppArmor, a silent exit, a signal, a
 * hang, or a missing program.
 */
#include "core/web_sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/clock.h"
#include "home_fixture.h"
#include "platform/bubblewrap_trial.h"

namespace vo::testing {
namespace {

// A stand-in for bubblewrap: a script named bwrap, as the real one is named in messages.
fs::path fake_bwrap(const TempDir& tmp, const std::string& body) {
    // The script lives at bin/bwrap so its name matches the name used in messages. owner_all makes
    // it executable.
    fs::path p = tmp.path() / "bin" / "bwrap";
    write_text(p, "#!/bin/sh\n" + body + "\n");
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

TEST(BubblewrapTrial, ABubblewrapThatCannotMakeTheNamespacesIsRefusedInItsOwnWords) {
    const std::string apparmor = "bwrap: loopback: Failed RTM_NEWADDR: Operation not permitted";
    struct Case {
        const char* name;
        std::string body;
        std::string error;  // empty: the sandbox can be had
    };
    const Case cases[] = {
        {"works", "exit 0", ""},
        // Anything less than the three namespaces WebKit asks for would prove nothing.
        {"asked for what WebKit asks", R"(case " $* " in *" --unshare-user "*) ;; *) exit 7;; esac
case " $* " in *" --unshare-pid "*) ;; *) exit 7;; esac
case " $* " in *" --unshare-net "*) exit 0;; esac
exit 7)",
         ""},
        {"AppArmor refuses the loopback", "echo '" + apparmor + "' >&2; exit 1", apparmor},
        {"a warning before the failure", "echo 'bwrap: warning: old kernel' >&2; echo '" + apparmor + "' >&2; echo >&2; exit 1",
         apparmor},
        {"says it worked on standard output but fails", "echo fine; exit 1", "bwrap exited with status 1"},
        {"silent failure", "exit 3", "bwrap exited with status 3"},
        {"killed", "kill -9 $$", "bwrap ended by signal 9"},
    };
    SystemClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        // Twenty seconds is far more than any of these scripts needs, so none of them reaches the
        // timeout.
        Status r = try_bubblewrap(fake_bwrap(tmp, c.body), clock, std::chrono::seconds(20));
        EXPECT_EQ(r ? std::string() : r.error(), c.error);
    }
}

TEST(BubblewrapTrial, AMissingOrHangingBubblewrapIsRefused) {
    SystemClock clock;
    Status missing = try_bubblewrap("/nonexistent/bwrap", clock, std::chrono::seconds(20));
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("/nonexistent/bwrap"), std::string::npos) << missing.error();
    EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos) << missing.error();

    TempDir tmp;
    // exec replaces the shell with sleep, so the trial must end the process itself after 300 ms.
    // The last line written to standard error so far becomes the reason.
    Status hung = try_bubblewrap(fake_bwrap(tmp, "echo 'bwrap: still trying' >&2; exec sleep 600"), clock,
                                 std::chrono::milliseconds(300));
    ASSERT_FALSE(hung.ok());
    EXPECT_EQ(hung.error(), "bwrap: still trying");
    Status silent = try_bubblewrap(fake_bwrap(tmp, "exec sleep 600"), clock, std::chrono::milliseconds(300));
    ASSERT_FALSE(silent.ok());
    EXPECT_EQ(silent.error(), "bwrap did not finish in time");
}

// bubblewrap_failure uses the fallback when standard error has no non-blank line. Otherwise it
// keeps the last such line and trims it. Each control character (tab, escape) becomes a space. A
// line over 300 characters is cut to 300, followed by "...".
TEST(BubblewrapTrial, TheWhyIsOneBoundedLine) {
    struct Case {
        const char* name;
        std::string stderr_text;
        std::string why;
    };
    const Case cases[] = {
        {"nothing written", "", "bwrap exited with status 1"},
        {"only blank lines", "\n \r\n\t\n", "bwrap exited with status 1"},
        {"the last line counts, trimmed", "warning\n  bwrap: No permissions to creating new namespace  \r\n\n",
         "bwrap: No permissions to creating new namespace"},
        {"control characters inside", "bwrap:\tbad\x1b[0m", "bwrap: bad [0m"},
        {"a flood", std::string(1000, 'x'), std::string(300, 'x') + "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bubblewrap_failure(c.stderr_text, "bwrap exited with status 1"), c.why);
    }
}

}  // namespace
}  // namespace vo::testing
