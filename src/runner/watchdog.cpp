#include "runner/watchdog.h"

#include <chrono>

#include "core/app.h"
#include "core/settings.h"
#include "core/desktop.h"
#include "core/page_events.h"
#include "runner/keep_awake.h"
#include "runner/runner_api.h"
#include "runner/runner_wire.h"

namespace vo {

std::string tooltip_text(std::optional<uint64_t> count) {
    if (count && *count != 0 && *count != kNoCount) return "Morvessin — " + std::to_string(*count) + " hồ sơ đang mở";
    return "Morvessin";
}

RunnerPoll poll_runner(App& app) {
    RunnerPoll poll;
    if (auto body = ask_runner(app, "GET", "/vo/song", 3)) {
        auto j = parse_runner_json(*body);
        if (j.is_discarded()) return poll;  // not JSON: as good as no answer, no fallback
        poll.answered = true;
        poll.count = unsigned_member(j, "mo").value_or(0);
        app.state.open_profiles.store(*poll.count);
        poll.busy = unsigned_member(j, "chay").value_or(0) > 0;
        return poll;
    }
    poll.answered = ask_runner(app, "GET", "/may-nay", 3).has_value();
    return poll;
}

void watch_pass(App& app, WatchCounters& c) {
    app.clock.sleep_for(std::chrono::seconds(30));
    if (app.state.runner_stopped.load()) {
        c.failures = 0;
        return;
    }
    const ShellSettings settings = load_settings(app.paths);
    if (settings.token.empty()) {
        c.failures = 0;
        return;
    }
    RunnerPoll poll = poll_runner(app);
    if (poll.answered) {
        set_keep_awake(app, poll.busy && settings.keep_awake);
        if (app.desktop.tray_exists()) app.desktop.set_tray_tooltip(tooltip_text(poll.count));
        c.restarts = 0;
        c.failures = 0;
        return;
    }
    set_keep_awake(app, false);
    c.failures += 1;
    if (c.failures < 2 || c.restarts == 5) return;
    c.restarts += 1;
    log_line(app, "may chay khong tra loi 60 giay - bat lai lan " + std::to_string(c.restarts));
    (void)launch_runner(app);
    c.failures = 0;
    if (c.restarts == 5) app.desktop.emit(kRunnerGivenUpEvent, 5);
}

void watch_runner(App& app) {
    WatchCounters counters;
    for (;;) watch_pass(app, counters);
}

}  // namespace vo
