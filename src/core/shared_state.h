#pragma once
// SharedState: the shell's one shared state, created before the event loop and alive until the
// process ends. No lock of its own: each field is guarded by its own mutex or is an atomic that
// is only read and swapped.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "core/child_process.h"
#include "core/guarded.h"
#include "core/notification_throttle.h"

namespace vo {

inline constexpr uint64_t kNoCount = UINT64_MAX;

struct SharedState {
    // The runner process this shell started, if any.
    Guarded<std::optional<ChildProcess>> runner;
    // Version text of an update found by the periodic check; empty while none was found.
    Guarded<std::string> newer_version;
    // Open profiles last reported by the runner; kNoCount when it gave no count.
    std::atomic<uint64_t> open_profiles{kNoCount};
    // The shell itself stopped the runner; the watchdog idles while set.
    std::atomic<bool> runner_stopped{false};
    // A quit or restart is under way; close and exit requests pass from then on.
    std::atomic<bool> quitting{false};
    // The stop routine has run since the last launch.
    std::atomic<bool> stop_started{false};
    // The close question put to the page: 0 none, 1 asked, 2 acknowledged.
    std::atomic<uint8_t> close_question{0};
    // The update window's page was lost during the startup update: its failure display ran, and
    // the startup update ends without installing. Set once; one startup update per process.
    std::atomic<bool> startup_update_abandoned{false};
    // The first hide to the tray told the user where the shell went; once per process.
    std::atomic<bool> tray_notice_sent{false};
    // The spacing that every notification sender of the process shares.
    NotificationThrottle notification_spacing;
};

}  // namespace vo
