/*
 * Checks barrier, which runs a body and turns any throw into one line on standard error,
 * "morvessin: exception in <label>: <text>". With a fallback, that same text is handed to the
 * fallback and its result is returned; without one, the throw is only reported and the caller
 * carries on.
 */
#include "core/barrier.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "app/commands.h"

namespace vo::testing {
namespace {

TEST(ExceptionBarrier, AThrowBecomesTheFallbackAndALineOnStandardError) {
    struct Case {
        const char* name;
        std::function<CommandReply()> body;
        CommandReply::Kind kind;
        std::string text;  // the failed command's error, or the line's end
    };
    // The text is what() for standard exceptions, so bad_alloc gives "std::bad_alloc". A thrown
    // value that is not an exception class gives "unknown exception".
    const Case cases[] = {
        {"std::exception", [] () -> CommandReply { throw std::runtime_error("het cho"); }, CommandReply::Kind::Error,
         "het cho"},
        {"out of memory", [] () -> CommandReply { throw std::bad_alloc(); }, CommandReply::Kind::Error,
         "std::bad_alloc"},
        {"not an exception class", [] () -> CommandReply { throw 42; }, CommandReply::Kind::Error,
         "unknown exception"},
        {"no throw", [] { return CommandReply::ok(7); }, CommandReply::Kind::Value, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        CommandReply r = barrier("bridge call", c.body, [](const std::string& e) { return CommandReply::fail(e); });
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.kind, c.kind);
        if (c.kind == CommandReply::Kind::Error) {
            EXPECT_EQ(r.error, c.text);
            // The reply's error and the end of the stderr line must match, so both come from one
            // string.
            EXPECT_EQ(err, "morvessin: exception in bridge call: " + c.text + "\n");
        } else {
            EXPECT_EQ(r.value, 7);
            EXPECT_EQ(err, "");
        }
    }
}

TEST(ExceptionBarrier, WorkWithoutAResultOnlyReportsAndCarriesOn) {
    int ran = 0;
    ::testing::internal::CaptureStderr();
    // The throw after ++ran is swallowed. The second call still runs, so ran reaches 2, while only
    // the first writes a line.
    barrier("posted work", [&] {
        ++ran;
        throw std::logic_error("hong");
    });
    barrier("posted work", [&] { ++ran; });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "morvessin: exception in posted work: hong\n");
    EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace vo::testing
