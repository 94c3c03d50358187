#pragma once
// The one way the shell shows a desktop notification: it honours the thong_bao setting and
// keeps every sender in the process at least 5 seconds apart.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/guarded.h"

namespace vo {

struct App;
struct ShellSettings;

// Spacing between notifications on a monotonic clock; the first one is never held back.
class NotificationThrottle {
public:
    // True when 5 whole seconds or more passed since the last one let through (or there was
    // none); the instant is then recorded, before anything is sent, so a failed send counts.
    bool allow(std::chrono::steady_clock::time_point now);
    // Forgets the last instant (tests start each case afresh).
    void reset();

private:
    Guarded<std::optional<std::chrono::steady_clock::time_point>> last_;
};

// The process-wide throttle that every sender shares.
NotificationThrottle& notification_throttle();

// Sends a notification unless the caller's settings or the throttle hold it back. done
// (optional) gets true only when the desktop's notification service accepted it: at once when
// held back, else on the UI thread once the service answered.
void send_notification(App& app, const ShellSettings& settings, const std::string& title, const std::string& body,
                       std::function<void(bool)> done = {});

}  // namespace vo
