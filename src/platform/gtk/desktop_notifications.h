#pragma once
// Desktop notifications over the freedesktop notification service (libnotify), which reports
// honestly when no service answers.
#include <string>

#include "core/result.h"

namespace vo::gtk {

// Registers the application's name with the notification library; false when it cannot.
bool init_notifications(const std::string& app_name);

// Shows one notification with plain-text title and body; the error is the service's. Waits for
// the service (up to the bus's own time limit, per call): never on the UI thread.
Status show_notification(const std::string& title, const std::string& body);

}  // namespace vo::gtk
