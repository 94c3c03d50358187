#pragma once
// The spacing every desktop notification of the process keeps: at least 5 seconds apart.
#include <chrono>
#include <optional>

#include "core/guarded.h"

namespace vo {

// Spacing between notifications on a monotonic clock; the first one is never held back.
class NotificationThrottle {
public:
    // True when 5 whole seconds or more passed since the last one let through (or there was
    // none); the instant is then recorded, before anything is sent, so a failed send counts.
    bool allow(std::chrono::steady_clock::time_point now);

private:
    Guarded<std::optional<std::chrono::steady_clock::time_point>> last_;
};

}  // namespace vo
