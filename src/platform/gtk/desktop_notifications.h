#pragma once
// Desktop notifications over the freedesktop notification service (libnotify), which reports
// honestly when no service answers.
#include <functional>
#include <string>

#include "core/result.h"

namespace vo::gtk {

// How the service shows the application beside a notification: an icon the desktop finds by
// name (an installed shell), or an image file (a bundle unpacked anywhere, whose icon no theme
// knows). Both empty: no icon.
struct NotificationIcon {
    std::string name;
    std::string image_path;
};

// Called on the UI thread when the user clicks a notification (its default action), with the
// activation token the service sent (empty when it sent none).
using NotificationClicked = std::function<void(const std::string& activation_token)>;

// Registers the application's name, its icon and what a click does with the notification
// library; false when it cannot.
bool init_notifications(const std::string& app_name, NotificationIcon icon, NotificationClicked clicked);

// Shows one notification with plain-text title and body, the icon and a default action; the
// error is the service's. Waits for the service (up to the bus's own time limit, per call):
// never on the UI thread.
Status show_notification(const std::string& title, const std::string& body);

}  // namespace vo::gtk
