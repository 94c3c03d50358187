/*
 * Routes notifications: a send passes the setting and the shared spacing before reaching the
 * desktop, and a click raises the main window.
 */
#include "app/notifications.h"

#include "app/app.h"
#include "app/placement.h"
#include "core/desktop.h"
#include "core/settings.h"

namespace vo {

void on_notification_clicked(App& app, const std::string& activation_token) {
    if (!activation_token.empty()) app.desktop.use_activation_token(kMainWindow, activation_token);
    show_main_window(app);
}

void send_notification(App& app, const ShellSettings& settings, const std::string& title, const std::string& body,
                       std::function<void(bool)> done) {
    // Short-circuit order means allow is only asked when notifications are enabled.
    if (!settings.notifications_enabled || !app.state.notification_spacing.allow(app.clock.now_steady())) {
        if (done) done(false);
        return;
    }
    std::function<void(Status)> answered;
    // With no done given, nothing is handed to notify.
    if (done) answered = [done = std::move(done)](const Status& s) { done(s.ok()); };
    app.desktop.notify(title, body, std::move(answered));
}

}  // namespace vo
