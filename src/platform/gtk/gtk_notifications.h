#pragma once
// The notification part of the GTK desktop: notifications handed to the service off the UI thread.
#include <functional>
#include <string>

#include "core/desktop.h"

namespace vo::gtk {

class GtkNotifications : public virtual DesktopNotifications {
public:
    explicit GtkNotifications(DesktopThreads& threads) : threads_(threads) {}
    GtkNotifications(const GtkNotifications&) = delete;
    GtkNotifications& operator=(const GtkNotifications&) = delete;

    void notify(const std::string& title, const std::string& body, std::function<void(Status)> done) override;

private:
    DesktopThreads& threads_;
};

}  // namespace vo::gtk
