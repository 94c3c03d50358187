#include "core/notification_throttle.h"

namespace vo {

namespace {
constexpr auto kSpacing = std::chrono::seconds(5);
}

bool NotificationThrottle::allow(std::chrono::steady_clock::time_point now) {
    auto last = last_.lock();
    // A holder failed inside: the spacing is unknown, and a notice is worth more than the spacing.
    if (!last) return true;
    if (**last && std::chrono::duration_cast<std::chrono::seconds>(now - ***last) < kSpacing) return false;
    **last = now;
    return true;
}

}  // namespace vo
