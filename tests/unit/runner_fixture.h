#pragma once
// The runner's world for tests: a temporary bundle (a shell executable path, a Node next to it
// and the stand-in runner's script), settings with credentials, the stand-in's control file,
// a runner link that reports to a recording observer, and clean-up of every runner process the
// test started.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "core/settings.h"
#include "bundle_target.h"
#include "home_fixture.h"
#include "loopback_peer.h"
#include "recording_runner_observer.h"
#include "runner/runner_link.h"

namespace vo::testing {

// The Linux profile with the process-level answers a test chooses: where the shell's executable
// is, what keeps the machine awake and how TERM is sent.
class RunnerFixture : public HomeFixture {
protected:
    explicit RunnerFixture(ShellConfig config = core_test_config()) : HomeFixture(std::move(config)) {
        ShellSettings s;
        s.node_id = "nut-1";
        s.token = "token-1";
        s.center = "https://app.morvessin.test//";
        save_settings(paths_, s);
        // Nothing else on the machine may answer for this test's runner.
        point_port_at(LoopbackPeer::dead_port());
    }
    ~RunnerFixture() override { end_runners(); }

    // A bundle whose Node is the machine's node running the stand-in runner.
    void bundle_with_stand_in() {
        fs::path b = bundle_dir();
        fs::create_directories(b / "resources/may-chay/src");
        fs::create_symlink(VO_NODE, b / "node");
        fs::create_symlink(fs::path(VO_SOURCE_DIR) / "may-chay/src/index.js", b / "resources/may-chay/src/index.js");
        target_.exe = b / "morvessin";
    }
    // A bundle whose Node is a shell script (it receives the script path as $1).
    void bundle_with_node_script(const std::string& body) {
        fs::path b = bundle_dir();
        fs::create_directories(b / "resources/may-chay/src");
        write_script(b / "node", body);
        target_.exe = b / "morvessin";
    }
    fs::path bundle_dir() const { return home() / "bundle"; }

    void control(const nlohmann::json& c) { write_text(data_dir() / "may-chay-thu.json", c.dump()); }
    void point_port_at(uint16_t port) { write_text(data_dir() / "config.json", "{\"cong\":" + std::to_string(port) + "}"); }
    std::string runner_log() const { return read_text(data_dir() / "logs/vx-profiler.log"); }

    bool wait_runner_answers() {
        return wait_for([&] { return link.alive().has_value(); }, std::chrono::seconds(20));
    }
    // True once the child has exited; it is left for the shell's own check to collect.
    static bool exited_uncollected(pid_t pid) {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }
    int count_lines(const std::string& text, const std::string& needle) const {
        int n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }
    std::optional<pid_t> runner_pid() {
        auto lock = state_.runner.lock();
        if (!lock || !(**lock)) return std::nullopt;
        return (**lock)->pid();
    }

    // Kills every runner the log says this test started and that is still this process's
    // child (a reaped pid may belong to someone else by now, so it is left alone).
    void end_runners() {
        if (auto lock = state_.runner.lock()) (**lock).reset();
        static const std::regex pid_re("bat may chay pid ([0-9]+)");
        std::string log = vo_log();
        for (std::sregex_iterator it(log.begin(), log.end(), pid_re), end; it != end; ++it) {
            pid_t pid = std::stoi((*it)[1]);
            int status;
            if (::waitpid(pid, &status, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
            }
        }
    }

    BundleTarget target_;
    RecordingRunnerObserver observer_;
    RunnerLink link{config_, target_, paths_, state_, clock_, observer_};
};

}  // namespace vo::testing
