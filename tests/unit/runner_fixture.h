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
#include "fixtures.h"
#include "loopback_peer.h"
#include "recording_runner_observer.h"
#include "runner/runner_link.h"

namespace vo::testing {

// The Linux profile with the process-level answers a test chooses: where the shell's executable
// is, what keeps the machine awake and how TERM is sent.
class BundleTarget : public Target {
public:
    explicit BundleTarget(const Target& base = linux_target()) : base_(base) {}

    Result<fs::path> exe = err("no executable");
    std::optional<std::vector<std::string>> keep_awake;  // empty: the profile's own
    std::optional<fs::path> kill_tool_path;              // empty: the profile's own
    std::optional<PeerOwner> peer_owner;                 // empty: the profile asks the system

    std::string os_name() const override { return base_.os_name(); }
    std::string arch_name() const override { return base_.arch_name(); }
    std::string package_dir_name() const override { return base_.package_dir_name(); }
    std::optional<fs::path> app_data_dir(const Env& e, const std::string& id) const override {
        return base_.app_data_dir(e, id);
    }
    std::optional<fs::path> webview_data_dir(const Env& e, const std::string& id) const override {
        return base_.webview_data_dir(e, id);
    }
    std::optional<fs::path> webview_cache_dir(const Env& e, const std::string& id) const override {
        return base_.webview_cache_dir(e, id);
    }
    std::vector<FolderPair> legacy_pairs(const Env& e, const std::string& a, const std::string& b) const override {
        return base_.legacy_pairs(e, a, b);
    }
    std::optional<fs::path> downloads_dir(const Env& e) const override { return base_.downloads_dir(e); }
    fs::path resource_dir(const fs::path& exe_dir) const override { return base_.resource_dir(exe_dir); }
    std::optional<fs::path> login_items_dir(const Env& e) const override { return base_.login_items_dir(e); }
    std::optional<fs::path> url_handlers_dir(const Env& e) const override { return base_.url_handlers_dir(e); }
    std::optional<fs::path> url_handler_tool() const override { return base_.url_handler_tool(); }
    Result<fs::path> executable_path() const override { return exe; }
    std::vector<std::string> keep_awake_command(long pid) const override {
        return keep_awake ? *keep_awake : base_.keep_awake_command(pid);
    }
    std::optional<fs::path> kill_tool() const override { return kill_tool_path ? kill_tool_path : base_.kill_tool(); }
    PeerOwner loopback_peer_owner(int fd) const override {
        return peer_owner ? *peer_owner : base_.loopback_peer_owner(fd);
    }
    std::string update_target_name() const override { return base_.update_target_name(); }
    std::vector<std::string> update_platform_keys() const override { return base_.update_platform_keys(); }
    fs::path bundle_dir(const fs::path& exe) const override { return base_.bundle_dir(exe); }
    std::string machine_name(SystemProbe& p) const override { return base_.machine_name(p); }
    std::optional<std::string> platform_id(SystemProbe& p) const override { return base_.platform_id(p); }
    std::optional<std::string> serial_number(SystemProbe& p) const override { return base_.serial_number(p); }
    std::optional<std::string> hardware_address(SystemProbe& p) const override { return base_.hardware_address(p); }
    std::optional<std::string> root_volume_uuid(SystemProbe& p) const override { return base_.root_volume_uuid(p); }

private:
    const Target& base_;
};

inline void write_script(const fs::path& p, const std::string& body) {
    write_text(p, "#!/bin/sh\n" + body + "\n");
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

class RunnerFixture : public HomeFixture {
protected:
    RunnerFixture() {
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

// The runner's world with an App on the fake platform, for the application's own uses of the
// runner (commands, registration): its link reports as the application does.
class AppRunnerFixture : public RunnerFixture {
protected:
    int events(const std::string& call) {
        auto calls = shell_.calls_copy();
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

    FakeDesktop shell_;
    RunnerReports reports_{shell_};
    RunnerLink app_link_{config_, target_, paths_, state_, clock_, reports_};
    App app{config_, target_, env_, paths_, shell_, shell_, app_link_, state_, clock_, {"morvessin"}};
};

}  // namespace vo::testing
