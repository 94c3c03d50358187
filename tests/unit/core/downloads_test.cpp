/*
 * Tests how downloads are named and placed. Covered: how a suggested name becomes a file name, how
 * numbered variants are formed, how the first free path is found, how over-long names are cut to a
 * byte limit while staying valid UTF-8, which folder is used, and when a finished transfer counts
 * as a success. Naming functions are checked as pure string functions. Length and folder tests use
 * a temporary directory so the real file system accepts or rejects the result.
 */
#include "core/downloads.h"

#include <climits>
#include <fstream>
#include <set>

#include "core/text.h"
#include "home_fixture.h"

namespace vo::testing {
namespace {

TEST(DownloadNames, FileNameAndNumbering) {
    struct Case {
        const char* suggested;
        const char* name;
        const char* first_numbered;
    };
    // The number goes before the last dot, so archive.tar.gz gives archive.tar (1).gz. A name with
    // only a leading dot (.profile) or no dot gets it at the end, and "a." keeps its dot after the
    // number. Anything up to the last slash is dropped, and an empty result falls back to
    // morvessin-tai-ve. An invalid byte becomes the three-byte replacement character.
    const Case cases[] = {
        {"report.pdf", "report.pdf", "report (1).pdf"},
        {"archive.tar.gz", "archive.tar.gz", "archive.tar (1).gz"},
        {".profile", ".profile", ".profile (1)"},
        {"README", "README", "README (1)"},
        {"a.", "a.", "a (1)."},
        {"..", "..", ".. (1)"},
        {"dir/sub/bao cao.xlsx", "bao cao.xlsx", "bao cao (1).xlsx"},
        {"", "morvessin-tai-ve", "morvessin-tai-ve (1)"},
        {"dir/", "morvessin-tai-ve", "morvessin-tai-ve (1)"},
        {"t\xe9p.txt", "t\xEF\xBF\xBDp.txt", "t\xEF\xBF\xBDp (1).txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suggested);
        std::string name = download_file_name(c.suggested);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(numbered_name(name, 1), c.first_numbered);
    }
    EXPECT_EQ(numbered_name("report.pdf", 99), "report (99).pdf");
}

TEST(DownloadNames, FirstFreePathNeverOverwrites) {
    const fs::path dir = "/tai";
    std::set<fs::path> taken;
    auto is_taken = [&](const fs::path& p) { return taken.count(p) > 0; };
    // is_taken stands in for the file system, so the search is tested without any files.
    EXPECT_EQ(free_download_path(dir, "report.pdf", is_taken), dir / "report.pdf");
    taken = {dir / "report.pdf", dir / "report (1).pdf"};
    EXPECT_EQ(free_download_path(dir, "report.pdf", is_taken), dir / "report (2).pdf");
    taken = {dir / "report.pdf"};
    for (int n = 1; n <= 99; ++n) taken.insert(dir / ("report (" + std::to_string(n) + ").pdf"));
    // With report.pdf and (1) through (99) taken, the search goes on to (100).
    EXPECT_EQ(free_download_path(dir, "report.pdf", is_taken), dir / "report (100).pdf");
}

TEST(DownloadNames, DotDotNeverNamesTheParentFolder) {
    TempDir dir;
    auto exists = [](const fs::path& p) { return fs::exists(fs::symlink_status(p)); };
    // ".." and "." survive as names, but the free path is the numbered one, since dir/.. and dir/.
    // always exist.
    EXPECT_EQ(free_download_path(dir.path(), download_file_name(".."), exists), dir.path() / ".. (1)");
    EXPECT_EQ(free_download_path(dir.path(), download_file_name("."), exists), dir.path() / ". (1)");
}

TEST(DownloadNames, LongNamesAreShortenedToTheLimitKeepingTheExtension) {
    const std::string word = "b\xC3\xA1o-c\xC3\xA1o-";  // two-byte letters, so a cut can fall inside one
    std::string long_stem;
    while (long_stem.size() < 300) long_stem += word;
    struct Case {
        const char* name;
        std::string input;
        std::string extension;  // what the shortened name ends with
    };
    const Case cases[] = {
        {"ordinary extension", long_stem + ".pdf", ".pdf"},
        {"double extension keeps the last part", long_stem + ".tar.gz", ".gz"},
        {"no extension", long_stem, ""},
        {"leading dot only", "." + long_stem, ""},
        {"an extension longer than half the limit is cut like the rest", "a." + long_stem, ""},
    };
    // The extension check applies only when the extension is at most half the limit. For example,
    // .pdf (4 bytes) must survive at 100 and 255 but is not required at 7, where half is 3.
    for (size_t limit : {size_t{255}, size_t{100}, size_t{7}}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", limit " + std::to_string(limit));
            std::string out = fit_file_name(c.input, limit);
            EXPECT_LE(out.size(), limit);
            EXPECT_GE(out.size(), limit - 1);  // a two-byte letter may not fit in the last byte
            EXPECT_EQ(to_valid_utf8(out), out);
            if (!c.extension.empty() && c.extension.size() <= limit / 2) {
                EXPECT_EQ(out.substr(out.size() - c.extension.size()), c.extension);
            }
            // The first three bytes are kept, so the cut is taken from the end of the stem, not
            // the start.
            EXPECT_EQ(out.substr(0, 3), c.input.substr(0, 3));
        }
    }
    EXPECT_EQ(fit_file_name("report.pdf", 255), "report.pdf");
    // abcdef.pdf is 10 bytes, so at limit 9 one byte comes off the stem, giving abcde.pdf.
    EXPECT_EQ(fit_file_name("abcdef.pdf", 9), "abcde.pdf");
}

TEST(DownloadNames, LongNamesFitTheFolderAndNumberingSurvivesTheCut) {
    TempDir dir;
    std::string name;
    while (name.size() < 304) name += "t\xC3\xAAn-";
    name += ".pdf";
    auto exists = [](const fs::path& p) { return fs::exists(fs::symlink_status(p)); };
    for (int round = 0; round < 3; ++round) {
        fs::path p = free_download_path(dir.path(), download_file_name(name), exists);
        SCOPED_TRACE(p.filename().string());
        EXPECT_LE(p.filename().string().size(), size_t{NAME_MAX});
        EXPECT_EQ(p.extension(), ".pdf");
        if (round > 0) {
            // Round n must show n just before .pdf, so the number is added after the cut and not
            // lost with it.
            EXPECT_NE(p.filename().string().find(" (" + std::to_string(round) + ").pdf"), std::string::npos);
        }
        // The file system takes the name: the very failure a longer one met.
        ASSERT_TRUE(std::ofstream(p).good());
    }
}

TEST(DownloadFolder, DownloadsUnderHomeCreatedOrTheDataDirectory) {
    TempDir home;
    {
        // With HOME set, the Downloads folder under it is returned and created.
        Env env(std::map<std::string, std::string>{{"HOME", home.path().string()}});
        Paths paths(linux_target(), env, "io.morvessin.app");
        EXPECT_EQ(download_folder(linux_target(), env, paths), home.path() / "Downloads");
        EXPECT_TRUE(fs::is_directory(home.path() / "Downloads"));
    }
    {
        // No home: the data directory. A file in the way of the folder: the data directory too.
        Env env(std::map<std::string, std::string>{{"XDG_DATA_HOME", (home.path() / "data").string()}});
        Paths paths(linux_target(), env, "io.morvessin.app");
        // Without HOME, the app's folder under XDG_DATA_HOME is returned.
        EXPECT_EQ(download_folder(linux_target(), env, paths), home.path() / "data/io.morvessin.app");
        env.set("XDG_DOWNLOAD_DIR", (home.path() / "file").string());
        write_text(home.path() / "file", "x");
        // XDG_DOWNLOAD_DIR names a regular file, which can't hold downloads, so the data directory
        // is returned again.
        EXPECT_EQ(download_folder(linux_target(), env, paths), home.path() / "data/io.morvessin.app");
    }
}

}  // namespace
}  // namespace vo::testing

namespace vo::testing {
namespace {

TEST(DownloadOutcome, FailureSignalOrAShortBodyIsAFailure) {
    struct Case {
        const char* name;
        bool failed_signal;
        std::optional<uint64_t> declared;
        uint64_t received;
        bool ok;
    };
    // Success needs no failure signal and, when a length was declared, that many bytes received.
    // With no declared length, any count passes.
    const Case cases[] = {
        {"complete", false, 100, 100, true},
        {"length unknown", false, std::nullopt, 7, true},
        {"cut short, reported as a success", false, 100000, 1000, false},
        {"failed then finished", true, 100, 100, false},
        {"failed with nothing declared", true, std::nullopt, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(download_succeeded(c.failed_signal, c.declared, c.received), c.ok);
    }
}

}  // namespace
}  // namespace vo::testing
