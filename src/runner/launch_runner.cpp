// Starting the runner: one at a time under the runner lock, never a second one while one runs
// or answers on the port.
#include <fcntl.h>
#include <unistd.h>


#include "core/paths.h"
#include "core/settings.h"
#include "core/shared_state.h"
#include "core/shell_log.h"
#include "core/target.h"
#include "core/text.h"
#include "core/unique_fd.h"
#include "runner/runner_env.h"
#include "runner/runner_link.h"
#include "runner/runner_observer.h"
#include "runner/runner_package.h"
#include "runner/shell_key.h"

namespace vo {
namespace {

// The runner's output file, two separate handles (standard output and error); both on the null
// device when the file cannot be had. The shell closes its own copies on every way out.
struct RunnerOutput {
    UniqueFd out;
    UniqueFd err;
};

// Both handles, or neither.
RunnerOutput open_pair(const char* path, int flags) {
    UniqueFd fd{::open(path, flags | O_CLOEXEC, 0600)};
    if (!fd) return {};
    RunnerOutput o{UniqueFd{::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0)}, UniqueFd{::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0)}};
    if (!o.out || !o.err) return {};
    return o;
}

RunnerOutput open_runner_output(const Paths& paths) {
    fs::path file = log_path(paths, "may-chay-vo.log");
    RunnerOutput o = open_pair(file.c_str(), O_WRONLY | O_APPEND | O_CREAT);
    if (!o.out) o = open_pair("/dev/null", O_WRONLY);
    return o;
}

struct Program {
    fs::path node;
    bool package = false;
};

Result<Program> choose_program(const std::optional<fs::path>& package_dir, const Result<fs::path>& exe) {
    if (const auto& dir = package_dir) {
        std::error_code ec;
        if (!fs::exists(*dir / kBrokenMarker, ec) && fs::exists(*dir / "node", ec)) return Program{*dir / "node", true};
    }
    if (!exe) return err(exe.error());
    fs::path dir = exe->parent_path();
    if (dir.empty()) return err("khong xac dinh duoc thu muc app");
    fs::path node = dir / "node";
    std::error_code ec;
    if (!fs::exists(node, ec)) return err("thieu Node dong kem (" + display_path(node) + ")");
    return Program{node, false};
}

Result<fs::path> runner_script(const Target& target, const Result<fs::path>& exe) {
    if (!exe) return err(exe.error());
    fs::path dir = exe->parent_path();
    if (dir.empty()) return err("khong xac dinh duoc thu muc app");
    return (target.resource_dir(dir) / "may-chay" / "src" / "index.js").lexically_normal();
}

}  // namespace

Status RunnerLink::launch() {
    // A quit stops the runner once and then exits; a runner started after that stop would
    // outlive the shell's last look at it.
    if (state_.quitting.load()) return {};
    state_.stop_started.store(false);
    ShellSettings settings = load_settings(paths_);
    if (settings.token.empty()) return {};

    bool package = false;
    {
        auto lock = state_.runner.lock();
        if (!lock) return err(kPoisonedLock);
        if (state_.quitting.load()) return {};  // the quit began while this launch waited
        auto& slot = **lock;
        if (slot) {
            auto exited = slot->try_wait();
            if (exited.ok() && !*exited) return {};
            slot.reset();
        }
        if (alive()) return {};  // a runner from elsewhere answers on the port

        RunnerOutput output = open_runner_output(paths_);
        auto exe = target_.executable_path();
        auto program = choose_program(find_package(), exe);
        if (!program) return err(program.error());
        auto script = runner_script(target_, exe);
        if (!script) return err(script.error());

        SpawnSpec spec;
        spec.program = program->node;
        spec.args = {script->string()};
        spec.extra_env = runner_environment(settings, config_, paths_.data_dir(), shell_key());
        spec.stdout_fd = output.out.get();
        spec.stderr_fd = output.err.get();
        // A group of its own: Ctrl+C or a hang-up in the shell's terminal goes to the shell's
        // group, and the shell's close flow, not the runner and its open profiles, answers it.
        spec.own_group = true;
        auto child = ChildProcess::spawn(spec);
        if (!child && program->package) {
            // A package Node that cannot even be started is as broken as one that dies at once;
            // this launch goes on with the shell's own Node.
            mark_package_broken(program->node.parent_path());
            program = choose_program(find_package(), exe);
            if (!program) return err(program.error());
            spec.program = program->node;
            child = ChildProcess::spawn(spec);
        }
        if (!child) {
            std::string text = "khong bat duoc may chay: " + child.error();
            log(text);
            return err(text);
        }
        package = program->package;
        log("bat may chay pid " + std::to_string(child->pid()) + (package ? " (node cua goi)" : ""));
        slot = std::move(*child);
    }
    observer_.launched();
    if (package) observer_.start_worker("package probe", [this] { probe_package(); });
    return {};
}

}  // namespace vo
