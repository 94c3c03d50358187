// The self-update flow with the real updater against a real HTTPS manifest and package, and the
// recording platform for the windows.
#include "app/update_flow.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "app/app.h"
#include "app/runner_reports.h"
#include "fake_desktop.h"
#include "runner/runner_link.h"
#include "update_fixture.h"

namespace vo::testing {
namespace {

using nlohmann::json;

class UpdateFlow : public UpdateFixture {
protected:
    UpdateFlow() {
        write_script(bundle() / "morvessin", "echo old");
        write_text(bundle() / "only-in-old", "old");
        mark_bundle(bundle(), "0.1.43", {{"morvessin", "morvessin-bundle.json", "only-in-old"}});
        serve_release("0.1.44");
    }
    // The package of a release of `version`, as the center serves it.
    void serve_release(const std::string& version) {
        TempDir source;
        write_script(source.path() / "morvessin", "echo new");
        write_text(source.path() / "resources/ban-moi.txt", "0.1.44");
        mark_bundle(source.path(), version);
        package_ = tar_folder(source.path());
        route("/pkg", TlsPeer::reply(200, package_, "application/octet-stream"));
    }
    std::vector<std::string> log_lines() {
        std::vector<std::string> lines;
        std::istringstream in(fs::exists(data_dir() / "logs/vo.log") ? vo_log() : "");
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find("] ") + 2));
        return lines;
    }
    void offer(const std::string& version, const std::string& signature) {
        json manifest = {{"version", version}, {"url", peer_.origin() + "/pkg"}, {"signature", signature}};
        answer(TlsPeer::reply(200, manifest.dump()));
    }
    std::string manifest_path() const { return "/update/linux/" + target_.arch_name() + "/0.1.43"; }
    int manifest_requests() {
        auto r = peer_.requests();
        return static_cast<int>(std::count_if(r.begin(), r.end(), [](const std::string& q) {
            return q.rfind("GET /update/linux/", 0) == 0;
        }));
    }
    std::vector<std::string> update_window_scripts() {
        std::vector<std::string> out;
        for (size_t i = 0; i < shell_.scripts.size(); ++i)
            if (shell_.script_windows[i] == kUpdateWindow) out.push_back(shell_.scripts[i]);
        return out;
    }
    std::vector<std::string> window_calls() {
        std::vector<std::string> out;
        for (const auto& c : shell_.calls_copy())
            if (c.rfind("emit ", 0) != 0) out.push_back(c);
        return out;
    }
    fs::path marker() const { return data_dir() / "vua-cap-nhat.txt"; }

    // The checks with an updater made as the update-and-runner thread makes it.
    StartupUpdate startup_check() {
        auto u = updater();
        return startup_update_check(app, u ? &*u : nullptr);
    }
    void periodic_check() {
        auto u = updater();
        ASSERT_TRUE(u) << u.error();
        periodic_update_check(app, *u);
    }

    std::string package_;
    FakeDesktop shell_;
    RunnerReports reports_{shell_};
    RunnerLink runner_{config_, target_, paths_, state_, clock_, reports_};
    App app{config_, target_, env_, paths_, shell_, shell_, runner_, state_, clock_, {"morvessin"}};
};

TEST_F(UpdateFlow, InstallsTheOfferedPackageAndAsksForARestart) {
    serve_release("0.1.44+b7");
    offer("0.1.44+b7", sign(package_, "0.1.44+b7"));
    auto start = clock_.now_steady();
    EXPECT_EQ(startup_check(), StartupUpdate::Restart);

    EXPECT_EQ(manifest_requests(), 2);  // the short check, then the long one that is followed
    EXPECT_EQ(window_calls(), (std::vector<std::string>{
                                  "hide main", "open cap-nhat window.__CN = { hien: '0.1.43', moi: '0.1.44b7' };"}));
    auto scripts = update_window_scripts();
    ASSERT_GE(scripts.size(), 3u);
    EXPECT_EQ(scripts.front().rfind("window.cnTienDo && window.cnTienDo(", 0), 0u) << scripts.front();
    EXPECT_EQ(scripts[scripts.size() - 3],
              "window.cnTienDo && window.cnTienDo(100, " + std::to_string(package_.size()) + ")");
    EXPECT_EQ(scripts[scripts.size() - 2], "window.cnBuoc && window.cnBuoc('cai')");
    EXPECT_EQ(scripts.back(), "window.cnBuoc && window.cnBuoc('mo_lai')");
    EXPECT_EQ(clock_.now_steady() - start, std::chrono::milliseconds(2400));

    EXPECT_EQ(read_text(bundle() / "resources/ban-moi.txt"), "0.1.44");
    EXPECT_FALSE(fs::exists(bundle() / "only-in-old"));
    EXPECT_EQ(read_text(marker()), "0.1.44+b7");  // the version as offered, for the next process
}

TEST_F(UpdateFlow, AFailedDownloadOrInstallShowsTheFailureAndBringsTheMainWindowBack) {
    struct Case {
        const char* name;
        bool good_signature;
        bool installable;
    };
    for (Case c : {Case{"signature that does not verify", false, true}, Case{"package without the shell", true, false}}) {
        SCOPED_TRACE(c.name);
        shell_.calls.clear();
        shell_.scripts.clear();
        shell_.script_windows.clear();
        if (!c.installable) {
            TempDir empty;
            write_text(empty.path() / "readme", "no shell here");
            mark_bundle(empty.path(), "0.1.44");
            package_ = tar_folder(empty.path());
            route("/pkg", TlsPeer::reply(200, package_, "application/octet-stream"));
        }
        offer("0.1.44", c.good_signature ? sign(package_) : sign(package_ + "!"));
        auto start = clock_.now_steady();

        EXPECT_EQ(startup_check(), StartupUpdate::NoRestart);
        EXPECT_EQ(update_window_scripts().back(), "window.cnLoi && window.cnLoi()");
        auto calls = window_calls();
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
                  (std::vector<std::string>{"close cap-nhat", "show main", "focus main"}));
        // 3 s of failure on the page; an install failure also waited 1.5 s before installing.
        EXPECT_EQ(clock_.now_steady() - start, std::chrono::milliseconds(c.installable ? 3000 : 4500));
        EXPECT_FALSE(fs::exists(marker()));
        EXPECT_EQ(read_text(bundle() / "only-in-old"), "old");
        auto lines = log_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind(c.installable ? "khong tai duoc ban 0.1.44: " : "khong cai duoc ban 0.1.44: ", 0), 0u)
            << lines.back();
    }
}

// A bundle this user may not replace gets no update window at all, and one line says why. The
// pages hear of the newer version as of any other: from the periodic check, not at start.
TEST_F(UpdateFlow, ABundleThatMayNotBeReplacedOnlyHearsOfTheUpdate) {
    const auto home_mode = fs::status(home()).permissions();
    struct Case {
        const char* name;
        std::function<void()> arrange, undo;
        const char* why;
    };
    const Case cases[] = {
        {"no bundle marker", [&] { fs::remove(bundle() / "morvessin-bundle.json"); },
         [&] { mark_bundle(bundle(), "0.1.43"); }, "no morvessin-bundle.json in "},
        {"a bundle someone else owns",
         [&] {
             if (::geteuid() == 0) {
                 ASSERT_EQ(::lchown(bundle().c_str(), 65534, 65534), 0);
             } else {
                 fs::permissions(bundle(), fs::perms::owner_write, fs::perm_options::remove);
             }
         },
         [&] {
             if (::geteuid() == 0) {
                 ASSERT_EQ(::lchown(bundle().c_str(), 0, 0), 0);
             }
             fs::permissions(bundle(), fs::perms::owner_write, fs::perm_options::add);
         },
         " is not this user's to write"},
        {"a folder others may write", [&] { fs::permissions(home(), fs::perms(0777)); },
         [&] { fs::permissions(home(), home_mode); }, " can be written by other users"},
    };
    offer("0.1.44", sign(package_));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell_.calls.clear();
        shell_.events.clear();
        int before = manifest_requests();
        c.arrange();
        EXPECT_EQ(startup_check(), StartupUpdate::NoRestart);
        EXPECT_EQ(manifest_requests() - before, 1);
        EXPECT_TRUE(shell_.calls_copy().empty());
        EXPECT_EQ(**state_.newer_version.lock(), "");
        EXPECT_TRUE(shell_.scripts.empty());
        auto lines = log_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("khong cap nhat len 0.1.44: ", 0), 0u) << lines.back();
        EXPECT_NE(lines.back().find(c.why), std::string::npos) << lines.back();

        periodic_check();
        c.undo();
        EXPECT_EQ(shell_.calls_copy(), (std::vector<std::string>{"emit cap-nhat-san \"0.1.44\""}));
        EXPECT_EQ(**state_.newer_version.lock(), "0.1.44");
        **state_.newer_version.lock() = "";
        EXPECT_EQ(read_text(bundle() / "only-in-old"), "old");
        EXPECT_FALSE(fs::exists(marker()));
    }
}

// Offered a version its package does not contain, the shell would update and restart forever:
// the package is refused, and a start that finds it runs another version than it was just
// updated to installs nothing.
TEST_F(UpdateFlow, NoUpdateLoop) {
    serve_release("0.1.43");  // the center offers 0.1.44, the package still holds 0.1.43
    offer("0.1.44", sign(package_));
    EXPECT_EQ(startup_check(), StartupUpdate::NoRestart);
    EXPECT_EQ(read_text(bundle() / "only-in-old"), "old");
    EXPECT_NE(log_lines().back().find("the package holds version 0.1.43, not 0.1.44"), std::string::npos)
        << log_lines().back();

    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"the pending update names another version", [&] {
             serve_release("0.1.44");
             write_text(marker(), "0.1.44");
             ASSERT_TRUE(updater().value().install(package_file(package_), "0.1.44"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        int before = manifest_requests();
        EXPECT_EQ(startup_check(), StartupUpdate::NoRestart);
        EXPECT_EQ(manifest_requests() - before, 0);
        EXPECT_EQ(log_lines().back(), "vua cap nhat len 0.1.44 nhung dang chay 0.1.43 - lan mo nay khong cap nhat");
        EXPECT_FALSE(fs::exists(marker()));
        EXPECT_FALSE(fs::exists(data_dir() / "cap-nhat-cho.json"));
        // The start after it checks again.
        before = manifest_requests();
        answer(TlsPeer::reply(204, ""));
        EXPECT_EQ(startup_check(), StartupUpdate::NoRestart);
        EXPECT_EQ(manifest_requests() - before, 1);
        offer("0.1.44", sign(package_));
    }
}

// The update marker alone proves no update loop: one that names another version than the one
// running (an install cut short after writing it, a version the user put back) is dropped with a
// line in the log, and the start checks as usual.
TEST_F(UpdateFlow, AStaleUpdateMarkerDoesNotStopTheCheck) {
    write_text(marker(), "0.1.44\n");
    answer(TlsPeer::reply(204, ""));
    EXPECT_EQ(startup_check(), StartupUpdate::NoRestart);
    EXPECT_EQ(manifest_requests(), 1);
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_EQ(log_lines(),
              std::vector<std::string>{"vua-cap-nhat.txt ghi ban 0.1.44 nhung dang chay 0.1.43 - bo tep nay, van kiem tra cap nhat"});

    // And it does install what it is offered.
    write_text(marker(), "0.1.42");
    offer("0.1.44", sign(package_));
    EXPECT_EQ(startup_check(), StartupUpdate::Restart);
    EXPECT_EQ(read_text(marker()), "0.1.44");
}

// An update that does not fit beside the bundle is not fetched at all; the log and the update
// page's failure say how much room it needs and how much there is.
TEST_F(UpdateFlow, AnUpdateThatDoesNotFitSaysHowMuchRoomItNeeds) {
    const uint64_t size = package_.size(), unpacked = 300u * 1048576u, free = 120u * 1048576u;
    answer(TlsPeer::reply(200, json{{"version", "0.1.44"},
                                    {"url", peer_.origin() + "/pkg"},
                                    {"signature", sign(package_)},
                                    {"size", size},
                                    {"unpacked_size", unpacked}}
                                   .dump()));
    free_space_ = [&](const fs::path&) -> Result<uint64_t> { return free; };
    EXPECT_EQ(startup_check(), StartupUpdate::NoRestart);

    for (const auto& r : peer_.requests()) EXPECT_NE(r.rfind("GET /pkg ", 0), 0u) << r;
    EXPECT_EQ(update_window_scripts(), std::vector<std::string>{"window.cnLoi && window.cnLoi(" +
                                                                std::to_string(size + unpacked) + ", " +
                                                                std::to_string(free) + ")"});
    auto calls = window_calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"close cap-nhat", "show main", "focus main"}));
    EXPECT_EQ(log_lines().back(), "khong du cho trong de tai ban 0.1.44: can " + megabytes(size + unpacked) +
                                      ", con 120.0 MB");
    EXPECT_EQ(read_text(bundle() / "only-in-old"), "old");
    EXPECT_FALSE(fs::exists(marker()));

    // With the room there, the same offer installs.
    free_space_ = [&](const fs::path&) -> Result<uint64_t> { return size + unpacked; };
    EXPECT_EQ(startup_check(), StartupUpdate::Restart);
}

// A part of a package kept by an earlier start goes once the center says there is no update,
// and stays while it may still be resumed: an offer, or a center that did not answer.
TEST_F(UpdateFlow, AKeptPartGoesWhenThereIsNoUpdate) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool kept;
    };
    const Case cases[] = {
        {"the center cannot answer now", [&] { answer(TlsPeer::reply(500, "")); }, true},
        {"a manifest that is not JSON", [&] { answer(TlsPeer::reply(200, "<html>")); }, true},
        {"no update (204)", [&] { answer(TlsPeer::reply(204, "")); }, false},
        {"the running version", [&] { offer("0.1.43", sign(package_)); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(home() / ".bundle.download", package_.substr(0, 100));
        write_text(home() / ".bundle.download.json", R"({"url":"https://x/p","validator":"\"v1\""})");
        c.arrange();
        EXPECT_EQ(startup_check(), StartupUpdate::NoRestart);
        EXPECT_EQ(fs::exists(home() / ".bundle.download"), c.kept);
        EXPECT_EQ(fs::exists(home() / ".bundle.download.json"), c.kept);
    }
}

TEST_F(UpdateFlow, AnUpdatePageLostMidwayShowsTheFailureAndInstallsNothing) {
    offer("0.1.44", sign(package_));
    // The update page's web process dies while the window is up: the failure display runs on a
    // thread of its own, once however often the page dies.
    abandon_startup_update(app);
    abandon_startup_update(app);
    ASSERT_EQ(shell_.thread_names(), std::vector<std::string>{"update failure display"});
    auto start = clock_.now_steady();
    shell_.threads.at(0).second();
    EXPECT_EQ(update_window_scripts(), std::vector<std::string>{"window.cnLoi && window.cnLoi()"});
    EXPECT_EQ(window_calls(), (std::vector<std::string>{"close cap-nhat", "show main", "focus main"}));
    EXPECT_EQ(clock_.now_steady() - start, std::chrono::seconds(3));

    // The flow itself, still downloading then, ends without a restart and leaves the bundle, and
    // it ends at once: a center that never sends the package does not hold it for the
    // download's whole time limit.
    {
        std::lock_guard<std::mutex> g(m_);
        routes_.erase("/pkg");
    }
    answer_nothing();
    route(manifest_path(), TlsPeer::reply(200, json{{"version", "0.1.44"}, {"url", peer_.origin() + "/pkg"},
                                                    {"signature", sign(package_)}}.dump()));
    EXPECT_EQ(startup_check(), StartupUpdate::NoRestart);
    EXPECT_EQ(update_window_scripts().size(), 1u);  // no progress drawn over the failure
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_EQ(read_text(bundle() / "only-in-old"), "old");
}

TEST_F(UpdateFlow, NothingToInstallMeansNoWindowAtAll) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int requests;
    };
    const Case cases[] = {
        {"no update (204)", [&] { answer(TlsPeer::reply(204, "")); }, 1},
        {"the running version", [&] { offer("0.1.43", sign(package_)); }, 1},
        {"an older version", [&] { offer("0.1.9", sign(package_)); }, 1},
        {"a manifest that is not JSON", [&] { answer(TlsPeer::reply(200, "<html>")); }, 1},
        {"a server error", [&] { answer(TlsPeer::reply(500, "")); }, 1},
        {"checks switched off, even empty", [&] { offer("0.1.44", sign(package_)); env_.set("VX_THU_KHONG_CAP_NHAT", ""); }, 0},
        {"no updater (no manifest address)", [&] { env_.unset("VX_THU_KHONG_CAP_NHAT"); config_.updater.manifest_url.clear(); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int before = manifest_requests();
        c.arrange();
        EXPECT_EQ(startup_check(), StartupUpdate::NoRestart);
        EXPECT_EQ(manifest_requests() - before, c.requests);
        EXPECT_TRUE(shell_.calls_copy().empty());
        EXPECT_TRUE(shell_.scripts.empty());
    }
}

TEST_F(UpdateFlow, ThePeriodicCheckOnlyTellsThePages) {
    env_.set("VX_THU_KHONG_CAP_NHAT", "");  // does not concern the periodic check
    answer(TlsPeer::reply(204, ""));
    periodic_check();
    EXPECT_TRUE(shell_.events.empty());
    EXPECT_EQ(**state_.newer_version.lock(), "");

    offer("0.2.0", sign(package_));
    periodic_check();
    periodic_check();
    EXPECT_EQ(shell_.events, (std::vector<std::pair<std::string, json>>{{"cap-nhat-san", "0.2.0"},
                                                                         {"cap-nhat-san", "0.2.0"}}));
    EXPECT_EQ(**state_.newer_version.lock(), "0.2.0");

    // A later check that finds nothing keeps what was found.
    answer(TlsPeer::reply(204, ""));
    periodic_check();
    EXPECT_EQ(**state_.newer_version.lock(), "0.2.0");
    EXPECT_EQ(read_text(bundle() / "only-in-old"), "old");  // nothing was installed
    EXPECT_EQ(shell_.calls_copy(), (std::vector<std::string>{"emit cap-nhat-san \"0.2.0\"", "emit cap-nhat-san \"0.2.0\""}));
}

}  // namespace
}  // namespace vo::testing
