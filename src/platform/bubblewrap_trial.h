#pragma once
// One trial run of bubblewrap, asking of it what WebKit's sandbox asks for a page's process:
// new user, pid and network namespaces, with loopback up. Where AppArmor or a container refuses
// user namespaces it fails at once, and WebKit would fail the same way without a window. No GTK
// here: a child process.
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>

#include "core/result.h"

namespace vo {

class Clock;

// The bubblewrap WebKit runs: its path is fixed when WebKit is built, not looked up on PATH.
inline constexpr const char* kWebKitBubblewrap = "/usr/bin/bwrap";
// A working bubblewrap answers in a few milliseconds; one still busy after this is no use to
// WebKit either.
inline constexpr std::chrono::seconds kBubblewrapTrialLimit{2};

// Ok when bubblewrap made the namespaces and ran a program in them; the error says why not, in
// bubblewrap's own words when it wrote any. A run past limit is killed.
Status try_bubblewrap(const std::filesystem::path& bwrap, Clock& clock, std::chrono::nanoseconds limit);

// The trial of WebKit's bubblewrap started off the UI thread as soon as start-up begins and
// awaited when the first web context is made, so that its milliseconds overlap the display's.
class BubblewrapTrial {
public:
    // Starts the trial; later calls do nothing. clock must outlive the trial.
    void start(Clock& clock);
    // The trial's outcome, waiting for it (run here and now when it was never started).
    Status outcome(Clock& clock);

private:
    std::future<Status> running_;
    std::optional<Status> outcome_;
};

}  // namespace vo
