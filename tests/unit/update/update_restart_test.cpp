// Restarting into an installed update: the old process starts the new version and stays until
// it is up; a new version that cannot start, ends at once or hangs gives way to the old bundle.
#include <gtest/gtest.h>

#include "update/bundle_marker.h"
#include "update/pending_update.h"
#include "update/restart_watch.h"
#include "update_fixture.h"

namespace vo::testing {
namespace {

class UpdateRestart : public UpdateFixture {
protected:
    UpdateRestart() { write_script(bundle() / "morvessin", "echo old > '" + started("old").string() + "'"); }
    fs::path pending() const { return data_dir() / "cap-nhat-cho.json"; }
    fs::path started(const std::string& which) const { return home() / ("started-" + which); }
    // Installs a release of 0.1.44 whose executable is `exe` (a script when `script`).
    void install_new(const std::string& exe, bool script = true) {
        TempDir source;
        if (script)
            write_script(source.path() / "morvessin", exe);
        else
            write_text(source.path() / "morvessin", exe);
        fs::permissions(source.path() / "morvessin", fs::perms::owner_all);
        mark_bundle(source.path(), "0.1.44");
        auto r = updater().value().install(package_file(tar_folder(source.path())), "0.1.44");
        ASSERT_TRUE(r) << r.error();
    }
    Status restart(std::chrono::milliseconds bound = std::chrono::seconds(60)) {
        return start_next_instance({(bundle() / "morvessin").string(), "--mot-doi-so"}, pending(), bound,
                                   [this](const std::string& line) { lines_.push_back(line); });
    }
    std::vector<std::string> lines_;
};

TEST_F(UpdateRestart, ANewVersionThatComesUpStays) {
    // The pending file going away is what tells the watch the new version came up, so the script
    // records its arguments first: the watch may return the moment the file is gone.
    install_new("echo \"$1\" > '" + started("new").string() + "'; rm -f '" + pending().string() + "'");
    ASSERT_TRUE(restart());
    EXPECT_FALSE(fs::exists(pending()));
    EXPECT_EQ(read_text(started("new")), "--mot-doi-so\n");
    EXPECT_EQ(read_bundle_marker(bundle()).value().version, "0.1.44");
    EXPECT_TRUE(lines_.empty());
    EXPECT_FALSE(fs::exists(started("old")));
}

TEST_F(UpdateRestart, ANewVersionThatDoesNotComeUpGivesWayToTheOldBundle) {
    struct Case {
        const char* name;
        std::string exe;
        bool script;
        std::chrono::milliseconds bound;
        const char* line_start;
    };
    const Case cases[] = {
        {"it ends at once", "exit 3", true, std::chrono::seconds(60), "ban 0.1.44 khong mo duoc - tra lai ban 0.1.43"},
        {"it hangs past the bound", "exec sleep 60", true, std::chrono::milliseconds(300),
         "ban 0.1.44 khong mo duoc - tra lai ban 0.1.43"},
        {"it cannot be run at all", std::string("\x7f" "ELF not really"), false, std::chrono::seconds(60),
         "ban 0.1.44 khong chay duoc: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines_.clear();
        fs::remove(started("old"));
        install_new(c.exe, c.script);
        ASSERT_TRUE(restart(c.bound));
        ASSERT_EQ(lines_.size(), 1u);
        EXPECT_EQ(lines_[0].rfind(c.line_start, 0), 0u) << lines_[0];
        EXPECT_NE(lines_[0].find("tra lai ban 0.1.43"), std::string::npos) << lines_[0];
        // The old bundle is back, whole, alone beside nothing, and it is what started.
        EXPECT_EQ(read_bundle_marker(bundle()).value().version, "0.1.43");
        EXPECT_FALSE(fs::exists(pending()));
        for (const auto& e : fs::directory_iterator(home()))
            EXPECT_TRUE(e.path() == bundle() || e.path().filename() == ".local" ||
                        e.path().filename().string().rfind("started-", 0) == 0)
                << e.path();
        EXPECT_TRUE(wait_for([&] { return fs::exists(started("old")); }, std::chrono::seconds(20)));
    }
}

TEST_F(UpdateRestart, WithoutAnUpdateTheRestartIsNotWatched) {
    ASSERT_TRUE(restart());
    EXPECT_TRUE(wait_for([&] { return fs::exists(started("old")); }, std::chrono::seconds(20)));
    EXPECT_TRUE(lines_.empty());
    fs::remove(bundle() / "morvessin");
    EXPECT_FALSE(restart());  // nothing to start
}

}  // namespace
}  // namespace vo::testing
