#include "app/notifications.h"

#include "core/app.h"
#include "core/settings.h"
#include "core/desktop.h"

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

void NotificationThrottle::reset() {
    if (auto last = last_.lock()) **last = std::nullopt;
}

NotificationThrottle& notification_throttle() {
    static NotificationThrottle throttle;
    return throttle;
}

void send_notification(App& app, const ShellSettings& settings, const std::string& title, const std::string& body,
                       std::function<void(bool)> done) {
    if (!settings.notifications_enabled || !notification_throttle().allow(app.clock.now_steady())) {
        if (done) done(false);
        return;
    }
    std::function<void(Status)> answered;
    if (done) answered = [done = std::move(done)](const Status& s) { done(s.ok()); };
    app.desktop.notify(title, body, std::move(answered));
}

}  // namespace vo
