#include "platform/gtk/tray_host_watch.h"

#include "core/barrier.h"

namespace vo::gtk {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kHostProperty = "IsStatusNotifierHostRegistered";
// A panel that hangs must not hold the start for long; it then counts as no host.
constexpr int kFirstAnswerMs = 500;

// The watcher's answer to Get(IsStatusNotifierHostRegistered): "(v)" holding a boolean.
bool host_registered(GVariant* reply) {
    if (!reply) return false;
    GVariantPtr boxed;
    g_variant_get(reply, "(v)", boxed.out());
    return boxed && g_variant_is_of_type(boxed.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(boxed.get());
}

GVariant* host_question() { return g_variant_new("(ss)", kWatcherName, kHostProperty); }

}  // namespace

TrayHostWatch::TrayHostWatch(Changed changed) : changed_(std::move(changed)), cancel_(g_cancellable_new()) {
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus_) return;
    // The first state is had before anything asks for it: a start at login must know whether
    // hiding the window leaves a way back.
    GVariantPtr owner(g_dbus_connection_call_sync(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kFirstAnswerMs, nullptr, nullptr));
    gboolean owned = FALSE;
    if (owner) g_variant_get(owner.get(), "(b)", &owned);
    if (owned) {
        GVariantPtr reply(g_dbus_connection_call_sync(bus_.get(), kWatcherName, kWatcherPath,
                                                      "org.freedesktop.DBus.Properties", "Get", host_question(),
                                                      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                      kFirstAnswerMs, nullptr, nullptr));
        present_.store(host_registered(reply.get()));
    }
    // Every signal of the watcher's object: its properties changed, a host came or went. Each is
    // only a reason to ask again; the property is the truth.
    signal_id_ = g_dbus_connection_signal_subscribe(bus_.get(), kWatcherName, nullptr, nullptr, kWatcherPath, nullptr,
                                                    G_DBUS_SIGNAL_FLAGS_NONE, on_watcher_signal_cb, this, nullptr);
    watch_id_ = g_bus_watch_name_on_connection(bus_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               on_appeared_cb, on_vanished_cb, this, nullptr);
}

TrayHostWatch::~TrayHostWatch() {
    g_cancellable_cancel(cancel_.get());
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (signal_id_) g_dbus_connection_signal_unsubscribe(bus_.get(), signal_id_);
}

void TrayHostWatch::on_appeared_cb(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
    static_cast<TrayHostWatch*>(self)->ask();
}

void TrayHostWatch::on_vanished_cb(GDBusConnection*, const gchar*, gpointer self) {
    static_cast<TrayHostWatch*>(self)->set(false);
}

void TrayHostWatch::on_watcher_signal_cb(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                         const gchar* signal, GVariant*, gpointer self) {
    // The items' own comings and goings say nothing about the host.
    if (g_str_has_prefix(signal, "StatusNotifierItem")) return;
    static_cast<TrayHostWatch*>(self)->ask();
}

void TrayHostWatch::ask() {
    g_dbus_connection_call(bus_.get(), kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                           host_question(), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancel_.get(),
                           on_answer_cb, this);
}

void TrayHostWatch::on_answer_cb(GObject* bus, GAsyncResult* result, gpointer self_ptr) {
    GErrorPtr e;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, e.out()));
    // Cancelled: the watch is gone, and self with it.
    if (e && g_error_matches(e.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    static_cast<TrayHostWatch*>(self_ptr)->set(host_registered(reply.get()));
}

void TrayHostWatch::set(bool present) {
    if (present_.exchange(present) == present) return;
    if (changed_) barrier("tray host", [&] { changed_(present); });
}

}  // namespace vo::gtk
