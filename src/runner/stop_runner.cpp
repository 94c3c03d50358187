// Ending the runner: ask it to stop, give it up to 8 seconds, then TERM the process this shell
// started. Never anything stronger than TERM: a runner that survives it is left alone.
#include <signal.h>

#include <chrono>
#include <string>

#include "core/clock.h"
#include "core/shared_state.h"
#include "core/target.h"
#include "runner/runner_link.h"

namespace vo {
namespace {

using namespace std::chrono_literals;

// TERM to the runner's pid alone, with kill(2) unless the profile names a tool for it; the
// runner's own children are its business.
void send_term(const Target& target, ChildProcess& child) {
    if (auto tool = target.kill_tool()) {
        SpawnSpec spec;
        spec.program = *tool;
        spec.args = {"-TERM", std::to_string(child.pid())};
        if (auto kill = ChildProcess::spawn(spec)) (void)kill->wait();
    } else {
        (void)child.signal(SIGTERM);
    }
}

}  // namespace

bool RunnerLink::answers() { return ask("GET", "/vo/song", 1) || ask("GET", "/may-nay", 1); }

// Waits, in 100 ms steps for less than 8 seconds, for the runner to go after /vo/tat.
void RunnerLink::gentle_wait() {
    auto start = clock_.now_steady();
    bool has_handle = false;
    if (auto lock = state_.runner.lock()) has_handle = (**lock).has_value();
    auto elapsed = [&] { return clock_.now_steady() - start; };
    while (std::chrono::duration_cast<std::chrono::seconds>(elapsed()).count() <= 7) {
        clock_.sleep_for(100ms);
        if (has_handle) {
            auto lock = state_.runner.lock();
            if (!lock) break;
            auto& slot = **lock;
            if (!slot) break;
            auto exited = slot->try_wait();
            if (!exited || *exited) break;
        } else if (!answers()) {
            break;
        }
    }
    log("tat may chay em qua cong (" + std::to_string(whole_millis(elapsed())) + " ms)");
}

void RunnerLink::stop() {
    state_.runner_stopped.store(true);
    if (state_.stop_started.exchange(true)) return;

    if (ask("POST", "/vo/tat", 3)) gentle_wait();

    auto lock = state_.runner.lock();
    if (!lock) return;
    std::optional<ChildProcess> child = std::move(**lock);
    (**lock).reset();
    if (!child || child->collected()) return;
    send_term(target_, *child);
    for (int check = 0; check < 30; ++check) {
        auto exited = child->try_wait();
        if (exited.ok() && *exited) break;
        clock_.sleep_for(100ms);
    }
    // The handle goes without a further signal, still under the lock.
    child.reset();
}

}  // namespace vo
