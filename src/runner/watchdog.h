#pragma once
// The watchdog: polls the runner every 30 seconds, keeps the open-profile count, the tray
// tooltip and keep-awake current, and relaunches a runner that missed two polls in a row, at
// most five times until it answers again.
#include <cstdint>
#include <optional>
#include <string>

namespace vo {

struct App;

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

// The tray tooltip for a count (none, 0 and kNoCount show the product name alone).
std::string tooltip_text(std::optional<uint64_t> count);

// Asks /vo/song (then /may-nay when it gives no reply) and stores a reported count.
RunnerPoll poll_runner(App& app);

// One pass: the 30-second sleep, then the poll and what follows from it.
void watch_pass(App& app, WatchCounters& counters);

// The watchdog thread's body; never returns.
[[noreturn]] void watch_runner(App& app);

}  // namespace vo
