#include "platform/gtk/portal_inhibitor.h"

#include "core/barrier.h"
#include "core/desktop.h"

namespace vo::gtk {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInhibitInterface = "org.freedesktop.portal.Inhibit";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr guint32 kSuspendFlag = 4;

// Closing the request object ends the lock. Nobody waits for the answer, so any thread may send
// it, and an exiting shell's close is on its way before the connection goes.
void close_request(GDBusConnection* bus, const std::string& handle) {
    g_dbus_connection_call(bus, kPortalName, handle.c_str(), kRequestInterface, "Close", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
}

}  // namespace

void PortalInhibitor::hold(const std::string& reason) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wanted_ = true;
        reason_ = reason;
        // A lock held, or asked for and not yet answered, serves this request too.
        if (asking_ || !handle_.empty()) return;
        asking_ = true;
    }
    threads_.post([this] { ask(); });
}

void PortalInhibitor::release() {
    std::string handle;
    GObjectPtr<GDBusConnection> bus;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wanted_ = false;
        // A call still on its way is given back when its answer comes.
        if (handle_.empty() || !bus_) return;
        handle = std::exchange(handle_, {});
        bus = ref_object(bus_.get());
    }
    close_request(bus.get(), handle);
}

void PortalInhibitor::ask() {
    GDBusConnection* bus = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bus = bus_.get();
    }
    if (bus) return call_inhibit(bus);
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus_cb, this);
}

void PortalInhibitor::on_bus_cb(GObject*, GAsyncResult* result, gpointer self_ptr) {
    auto* self = static_cast<PortalInhibitor*>(self_ptr);
    GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, nullptr));
    barrier("portal inhibitor", [&] {
        if (!bus) {
            // No session bus: no portal either.
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->asking_ = false;
            return;
        }
        GDBusConnection* held = nullptr;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->bus_ = std::move(bus);
            held = self->bus_.get();
        }
        self->call_inhibit(held);
    });
}

void PortalInhibitor::call_inhibit(GDBusConnection* bus) {
    std::string reason;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reason = reason_;
    }
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(reason.c_str()));
    // No parent window: the lock is the application's, not a dialog's. The portal is started on
    // demand where the session has one to start; the default time limit ends a hung call.
    g_dbus_connection_call(bus, kPortalName, kPortalPath, kInhibitInterface, "Inhibit",
                           g_variant_new("(sua{sv})", "", kSuspendFlag, &options), G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_inhibit_cb, this);
}

void PortalInhibitor::on_inhibit_cb(GObject* bus, GAsyncResult* result, gpointer self_ptr) {
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
    barrier("portal inhibitor", [&] {
        const gchar* path = nullptr;
        if (reply) g_variant_get(reply.get(), "(&o)", &path);
        static_cast<PortalInhibitor*>(self_ptr)->answered(path ? path : "");
    });
}

void PortalInhibitor::answered(const std::string& handle) {
    GObjectPtr<GDBusConnection> bus;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        asking_ = false;
        // Refused, missing or timed out: nothing held, and nothing asked again until keep-awake
        // goes off and on, as with a child that could not start.
        if (handle.empty()) return;
        if (wanted_) {
            handle_ = handle;
            return;
        }
        bus = ref_object(bus_.get());
    }
    // Released while the call was on its way.
    close_request(bus.get(), handle);
}

}  // namespace vo::gtk
