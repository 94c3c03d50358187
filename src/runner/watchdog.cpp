// The watchdog's poll and pass (see watchdog.h).
#include "runner/watchdog.h"

#include <chrono>

#include "core/clock.h"
#include "core/settings.h"
#include "core/shared_state.h"
#include "runner/runner_link.h"
#include "runner/runner_observer.h"
#include "runner/runner_wire.h"

namespace vo {

// Asks /vo/song first. Only if that fails does /may-nay decide answered, and then count stays
// empty and busy false. Missing "mo" counts as 0 profiles.
RunnerPoll RunnerLink::poll() {
    RunnerPoll poll;
    if (auto body = ask("GET", "/vo/song", 3)) {
        auto j = parse_runner_json(*body);
        if (j.is_discarded()) return poll;  // not JSON: as good as no answer, no fallback
        poll.answered = true;
        poll.count = unsigned_member(j, "mo").value_or(0);
        state_.open_profiles.store(*poll.count);
        poll.busy = unsigned_member(j, "chay").value_or(0) > 0;
        return poll;
    }
    poll.answered = ask("GET", "/may-nay", 3).has_value();
    return poll;
}

// One 30-second step of the loop. A stopped runner or an empty token clears failures, so polling
// later starts from zero.
void RunnerLink::watch_pass(WatchCounters& c) {
    clock_.sleep_for(std::chrono::seconds(30));
    if (state_.runner_stopped.load()) {
        c.failures = 0;
        return;
    }
    const ShellSettings settings = load_settings(paths_);
    if (settings.token.empty()) {
        c.failures = 0;
        return;
    }
    RunnerPoll answer = poll();
    if (answer.answered) {
        keep_awake_.set(answer.busy && settings.keep_awake);
        observer_.open_profiles_changed(answer.count);
        c.restarts = 0;
        c.failures = 0;
        return;
    }
    keep_awake_.set(false);
    c.failures += 1;
    // Two misses in a row (about 60 seconds) trigger a relaunch. Once restarts reaches 5, no
    // further launch happens until an answer resets it.
    if (c.failures < 2 || c.restarts == 5) return;
    c.restarts += 1;
    log("may chay khong tra loi 60 giay - bat lai lan " + std::to_string(c.restarts));
    (void)launch();
    c.failures = 0;
    // Reported once, on the fifth relaunch.
    if (c.restarts == 5) observer_.gave_up(c.restarts);
}

void RunnerLink::watch() {
    WatchCounters counters;
    for (;;) watch_pass(counters);
}

}  // namespace vo
