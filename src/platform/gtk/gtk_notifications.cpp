#include "platform/gtk/gtk_notifications.h"

#include <utility>

#include "platform/gtk/desktop_notifications.h"

namespace vo::gtk {

void GtkNotifications::notify(const std::string& title, const std::string& body, std::function<void(Status)> done) {
    // The service is another process on the bus, and the library waits for it: a hung one
    // would hold the window for as long as the bus waits, twice over. A worker waits instead and
    // hands the answer back.
    threads_.start_thread("notification", [this, title, body, done = std::move(done)]() mutable {
        Status sent = show_notification(title, body);
        if (done) threads_.post([done = std::move(done), sent] { done(sent); });
    });
}

}  // namespace vo::gtk
