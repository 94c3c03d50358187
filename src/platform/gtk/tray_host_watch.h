#pragma once
// Whether a tray host shows StatusNotifier icons on this session: the watcher's name has an
// owner and it says a host is registered. Stock GNOME has neither, and an icon there is drawn by
// nobody; a panel that restarts or crashes takes its watcher or its host away for a while.
#include <gio/gio.h>

#include <atomic>
#include <functional>

#include "platform/gtk/gobject_ptr.h"

namespace vo::gtk {

class TrayHostWatch {
public:
    // Called on the UI thread with the new state, once per change.
    using Changed = std::function<void(bool present)>;

    // Learns the state at once (a bounded question to the watcher, before the loop runs), then
    // follows it. Without a session bus there is no host, and nothing changes.
    explicit TrayHostWatch(Changed changed);
    ~TrayHostWatch();
    TrayHostWatch(const TrayHostWatch&) = delete;
    TrayHostWatch& operator=(const TrayHostWatch&) = delete;

    // The last known state; any thread.
    bool present() const { return present_.load(); }

private:
    static void on_appeared_cb(GDBusConnection* bus, const gchar* name, const gchar* owner, gpointer self);
    static void on_vanished_cb(GDBusConnection* bus, const gchar* name, gpointer self);
    static void on_watcher_signal_cb(GDBusConnection* bus, const gchar* sender, const gchar* path,
                                     const gchar* iface, const gchar* signal, GVariant* params, gpointer self);
    static void on_answer_cb(GObject* bus, GAsyncResult* result, gpointer self);

    // Asks the watcher whether a host is registered; the answer comes to on_answer_cb.
    void ask();
    void set(bool present);

    Changed changed_;
    GObjectPtr<GDBusConnection> bus_;
    GObjectPtr<GCancellable> cancel_;
    unsigned watch_id_ = 0;
    unsigned signal_id_ = 0;
    std::atomic<bool> present_{false};
};

}  // namespace vo::gtk
