#include "app/runner_reports.h"

#include "core/desktop.h"
#include "core/page_events.h"
#include "core/shared_state.h"

namespace vo {

std::string tooltip_text(std::optional<uint64_t> count) {
    if (count && *count != 0 && *count != kNoCount) return "Morvessin — " + std::to_string(*count) + " hồ sơ đang mở";
    return "Morvessin";
}

// Each report is carried out on the thread that made it: emit() and the tray calls reach the
// UI thread through the desktop itself.
void RunnerReports::launched() { desktop_.emit(kRunnerStartedEvent, true); }

void RunnerReports::gave_up(int restarts) { desktop_.emit(kRunnerGivenUpEvent, restarts); }

void RunnerReports::open_profiles_changed(std::optional<uint64_t> count) {
    if (desktop_.tray_exists()) desktop_.set_tray_tooltip(tooltip_text(count));
}

void RunnerReports::start_worker(std::string_view name, std::function<void()> body) {
    desktop_.start_thread(name, std::move(body));
}

}  // namespace vo
