/*
 * Decides how a window recovers when its web process dies. The update window always ends its flow.
 * Any other window reloads unless the allowed number of reloads already fell within the last
 * minute, in which case it shows the offline notice. WebProcessDeaths keeps the reload times that
 * feed this decision.
 */
#include "core/web_process_recovery.h"

#include <algorithm>

#include "core/desktop.h"

namespace vo {
namespace {
constexpr auto kWindow = std::chrono::minutes(1);
}

WebProcessRecovery decide_web_process_recovery(std::string_view window,
                                               const std::deque<std::chrono::steady_clock::time_point>& recent_reloads,
                                               std::chrono::steady_clock::time_point now) {
    if (window == kUpdateWindow) return WebProcessRecovery::EndUpdate;
    auto within = std::count_if(recent_reloads.begin(), recent_reloads.end(),
                                [&](auto t) { return now - t < kWindow; });
    // For example, with reloads at 10 s, 30 s and 50 s and a death at 55 s, within is 3, which is
    // not below 3, so the result is ShowOffline.
    return within < kReloadsPerMinute ? WebProcessRecovery::Reload : WebProcessRecovery::ShowOffline;
}

WebProcessRecovery WebProcessDeaths::on_death(std::string_view window, std::chrono::steady_clock::time_point now) {
    while (!reloads_.empty() && now - reloads_.front() >= kWindow) reloads_.pop_front();
    auto decision = decide_web_process_recovery(window, reloads_, now);
    // Only allowed reloads are recorded, so offline notices never lengthen the history.
    if (decision == WebProcessRecovery::Reload) reloads_.push_back(now);
    return decision;
}

}  // namespace vo
