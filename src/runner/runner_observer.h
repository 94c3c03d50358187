#pragma once
// What the runner link tells the rest of the shell. The link never drives the desktop itself:
// it reports here, and the application decides what the user sees. Calls come on the thread
// that did the work (a launch's caller, the watchdog, a package probe).
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vo {

class RunnerObserver {
public:
    virtual ~RunnerObserver() = default;

    // A runner process was started.
    virtual void launched() = 0;
    // The watchdog relaunched the runner this many times without an answer and stops trying
    // until it answers again.
    virtual void gave_up(int restarts) = 0;
    // A watchdog poll was answered: the open-profile count it reported (0 when it gave none,
    // nothing when only the fallback address answered). Reported after every answered poll.
    virtual void open_profiles_changed(std::optional<uint64_t> count) = 0;
    // Runs body on a worker thread of its own (a package probe).
    virtual void start_worker(std::string_view name, std::function<void()> body) = 0;
};

}  // namespace vo
