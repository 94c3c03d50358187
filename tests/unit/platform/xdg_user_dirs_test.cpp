/*
 * Checks that xdg_user_dir picks one key's folder out of the text of a user-dirs file, putting the
 * given home folder in place of $HOME.
 */
#include "platform/xdg_user_dirs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vo::testing {
namespace {

namespace fs = std::filesystem;

TEST(XdgUserDirs, Values) {
    fs::path home = "/home/lan";
    struct Case {
        const char* what;
        std::string text;
        std::optional<fs::path> expected;
    };
    // The value must be quoted and end in an absolute path. $HOME counts only when a slash or the
    // closing quote follows it. A trailing slash is dropped and an escaped quote is kept as a
    // quote. The key must match exactly and must not be commented out. When the key appears twice,
    // the later line wins.
    std::vector<Case> cases = {
        {"under home", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", home / "Downloads"},
        {"absolute", "XDG_DOWNLOAD_DIR=\"/data/dl/\"", fs::path("/data/dl")},
        {"spaces around", "  XDG_DOWNLOAD_DIR = \"$HOME/T\xe1\xba\xa3i v\xe1\xbb\x81\"\n",
         home / "T\xe1\xba\xa3i v\xe1\xbb\x81"},
        {"home itself", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", home},
        {"escaped quote", "XDG_DOWNLOAD_DIR=\"$HOME/a\\\"b\"\n", home / "a\"b"},
        {"the last line wins", "XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", home / "b"},
        {"relative paths are refused", "XDG_DOWNLOAD_DIR=\"Downloads\"\n", std::nullopt},
        {"$HOMEX is no home", "XDG_DOWNLOAD_DIR=\"$HOMEX/a\"\n", std::nullopt},
        {"unterminated", "XDG_DOWNLOAD_DIR=\"$HOME/a\n", std::nullopt},
        {"commented out", "# XDG_DOWNLOAD_DIR=\"$HOME/a\"\n", std::nullopt},
        {"another key", "XDG_DOWNLOAD_DIRS=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(xdg_user_dir(c.text, "XDG_DOWNLOAD_DIR", home), c.expected);
    }
}

}  // namespace
}  // namespace vo::testing
