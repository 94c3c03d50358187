#pragma once
// The desktop portal's suspend inhibitor (org.freedesktop.portal.Inhibit), the lock GNOME's and
// KDE's power managers consult before an automatic suspend. A session without the portal, or
// with one that hangs, holds nothing here; logind's lock is the keep-awake child's own business.
#include <gio/gio.h>

#include <mutex>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "runner/session_inhibitor.h"

namespace vo {
class DesktopThreads;
}

namespace vo::gtk {

class PortalInhibitor final : public SessionInhibitor {
public:
    // Requests are sent from the UI thread, whose loop takes their answers. Lives as long as
    // the process: answers may come at any time.
    explicit PortalInhibitor(DesktopThreads& threads) : threads_(threads) {}
    PortalInhibitor(const PortalInhibitor&) = delete;
    PortalInhibitor& operator=(const PortalInhibitor&) = delete;

    void hold(const std::string& reason) override;
    void release() override;

private:
    static void on_bus_cb(GObject* source, GAsyncResult* result, gpointer self);
    static void on_inhibit_cb(GObject* bus, GAsyncResult* result, gpointer self);
    // UI thread: the bus first when not had yet, then the Inhibit call.
    void ask();
    void call_inhibit(GDBusConnection* bus);
    // Takes the answer: keeps the handle while still wanted, else gives it back at once.
    void answered(const std::string& handle);

    DesktopThreads& threads_;
    std::mutex mutex_;
    bool wanted_ = false;  // the last request was hold
    bool asking_ = false;  // an Inhibit call (or the bus before it) has not come back yet
    std::string reason_;
    std::string handle_;  // the request object that stands for the held lock
    GObjectPtr<GDBusConnection> bus_;
};

}  // namespace vo::gtk
