#pragma once
// What a window does when WebKit's web process behind its page dies (a crash, the memory
// limit, a kill): the window is never left blank. The main window reloads the page it showed,
// but a page that keeps taking its process down gets the offline notice instead of a loop of
// reloads; the update window ends its flow with the failure display.
#include <chrono>
#include <deque>
#include <string_view>

namespace vo {

enum class WebProcessRecovery { Reload, ShowOffline, EndUpdate };

// Reloads allowed within one minute before the main window settles on the offline notice.
inline constexpr int kReloadsPerMinute = 3;

// The decision for one death. recent_reloads: when the window's earlier reloads happened
// (older ones are simply not counted).
WebProcessRecovery decide_web_process_recovery(std::string_view window,
                                               const std::deque<std::chrono::steady_clock::time_point>& recent_reloads,
                                               std::chrono::steady_clock::time_point now);

// One window's history of reloads, kept by the platform beside the view.
class WebProcessDeaths {
public:
    // Decides for a death now and remembers a reload it allows.
    WebProcessRecovery on_death(std::string_view window, std::chrono::steady_clock::time_point now);

private:
    std::deque<std::chrono::steady_clock::time_point> reloads_;
};

}  // namespace vo
