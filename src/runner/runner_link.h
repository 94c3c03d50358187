#pragma once
// The shell's side of the link to the runner: the only ways the runner is asked, started,
// watched and ended. One per process; it holds what it uses and reports through its observer.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "runner/keep_awake.h"
#include "runner/watchdog.h"

namespace vo {

class Clock;
class Paths;
class RunnerObserver;
class Target;
struct SharedState;
struct ShellConfig;

// Returned by launch when the runner slot was left poisoned by a failed holder.
inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

class RunnerLink {
public:
    RunnerLink(const ShellConfig& config, const Target& target, const Paths& paths, SharedState& state, Clock& clock,
               RunnerObserver& observer);
    RunnerLink(const RunnerLink&) = delete;
    RunnerLink& operator=(const RunnerLink&) = delete;

    // One local HTTP/1.0 request to the runner; the body of a 200 reply, or nothing.
    std::optional<std::string> ask(std::string_view method, std::string_view path, int timeout_seconds);

    // Liveness probe: the open-profile count (0 when not reported, kNoCount when only the
    // fallback address answered), or nothing when the runner does not answer. Updates
    // open_profiles.
    std::optional<uint64_t> alive();

    // Starts the runner unless one runs or answers; the error texts are fixed.
    Status launch();

    // Stops the runner: gently over /vo/tat, then with TERM. Once per launch.
    void stop();

    // Asks /vo/song (then /may-nay when it gives no reply) and stores a reported count.
    RunnerPoll poll();
    // One watchdog pass: the 30-second sleep, then the poll and what follows from it.
    void watch_pass(WatchCounters& counters);
    // The watchdog thread's body; never returns.
    [[noreturn]] void watch();

    // The package Node directory from this build's manifest (may-chay/<os>_<arch>/gm.json);
    // nothing when there is no usable manifest.
    std::optional<std::filesystem::path> find_package();
    // Sets a package Node directory aside for good (writes the broken marker, a write error is
    // ignored) and logs it: the next launch uses the shell's own Node.
    void mark_package_broken(const std::filesystem::path& package_dir);
    // Watches the first 25 seconds of a package launch: a runner that died by then marks its
    // Node broken and is started again with the shell's own Node. Runs on a worker thread.
    void probe_package();

    // The keep-awake switch the watchdog drives.
    KeepAwake& keep_awake() { return keep_awake_; }

private:
    static constexpr uint64_t kNoneRefused = ~0ULL;  // no port refused yet

    bool key_may_go_to(uint16_t port, int connected_fd);
    bool answers();
    void gentle_wait();
    void log(std::string_view message);

    const ShellConfig& config_;
    const Target& target_;
    const Paths& paths_;
    SharedState& state_;
    Clock& clock_;
    RunnerObserver& observer_;
    KeepAwake keep_awake_;
    // The port and owner last refused, so that a taken port is logged once and not at every poll.
    std::atomic<uint64_t> last_refused_;
};

}  // namespace vo
