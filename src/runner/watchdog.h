#pragma once
// The watchdog: polls the runner every 30 seconds, keeps the open-profile count and keep-awake
// current (and reports the count), and relaunches a runner that missed two polls in a row, at
// most five times until it answers again. The loop itself is RunnerLink's (runner_link.h).
#include <cstdint>
#include <optional>

namespace vo {

// The loop's counters.
struct WatchCounters {
    int failures = 0;  // consecutive failed polls since the last success or restart
    int restarts = 0;  // watchdog launches since the runner last answered; never above 5
};

// What one poll learnt.
struct RunnerPoll {
    bool answered = false;
    std::optional<uint64_t> count;  // open profiles, when /vo/song answered
    bool busy = false;              // the runner reported running scripts
};

}  // namespace vo
