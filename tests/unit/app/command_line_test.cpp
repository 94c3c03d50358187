/*
 * Tests answer_command_line, which returns a ready answer (text and exit status) when the
 * arguments ask for the version or help, and nothing when the app should start normally. A single
 * case table covers order, exact matching and the program's own path.
 */
#include "app/command_line.h"

#include "fixtures.h"

namespace vo::testing {
namespace {

TEST(CommandLine, AnswersTheVersionAndHelpAndLetsEverythingElseStart) {
    Identity identity;
    identity.product_name = "Morvessin";
    identity.version = VO_VERSION;
    identity.url_scheme = "morvessin";
    // The expected version text is the product name, a space, the version and a newline.
    const std::string version = std::string("Morvessin ") + VO_VERSION + "\n";
    struct Case {
        std::vector<std::string> args;
        const char* answer;  // nullptr: an ordinary start; "help": the help text
    };
    // The first of --version, --help or -h after argv[0] decides the answer. Matching is exact and
    // case-sensitive, argv[0] is skipped even when it looks like an option, and an empty list
    // starts normally.
    const Case cases[] = {
        {{"morvessin", "--version"}, "version"},
        {{"morvessin", "--help"}, "help"},
        {{"morvessin", "-h"}, "help"},
        // The first question asked counts, wherever it stands.
        {{"morvessin", "--tu-khoi-dong", "--version", "--help"}, "version"},
        {{"morvessin", "--help", "--version"}, "help"},
        {{"morvessin"}, nullptr},
        {{"morvessin", "--tu-khoi-dong"}, nullptr},
        {{"morvessin", "morvessin://mo"}, nullptr},
        // Only whole arguments ask; the program's own path is no question.
        {{"--version"}, nullptr},
        {{"morvessin", "--version=1"}, nullptr},
        {{"morvessin", "-version"}, nullptr},
        {{"morvessin", "--VERSION"}, nullptr},
        {{}, nullptr},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        auto answer = answer_command_line(c.args, identity);
        if (!c.answer) {
            EXPECT_FALSE(answer.has_value());
            continue;
        }
        ASSERT_TRUE(answer.has_value());
        // Both answers exit with status 0.
        EXPECT_EQ(answer->status, 0);
        // The version text is compared whole; help is checked only for the options it must list
        // and the start of its usage line.
        if (std::string(c.answer) == "version") {
            EXPECT_EQ(answer->text, version);
        } else {
            // Every option the shell understands is listed.
            for (const char* option : {"--tu-khoi-dong", "--version", "--help", "-h"})
                EXPECT_NE(answer->text.find(option), std::string::npos) << option;
            // rfind with position 0 is a prefix test: the text must begin with "Usage: morvessin".
            EXPECT_EQ(answer->text.rfind("Usage: morvessin", 0), 0u) << answer->text;
        }
    }
}

}  // namespace
}  // namespace vo::testing
