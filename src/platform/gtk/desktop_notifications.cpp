#include "platform/gtk/desktop_notifications.h"

#include <libnotify/notify.h>

#include <cstring>
#include <deque>
#include <mutex>

#include "core/barrier.h"
#include "platform/gtk/gobject_ptr.h"

namespace vo::gtk {
namespace {

// The action a service runs when the notification itself is clicked; servers show no button
// for it.
constexpr const char* kDefaultAction = "default";
// Notifications shown and not yet closed are kept, so that a click on one still finds it. A
// service that never says a notification closed would keep them all: the oldest go first.
constexpr size_t kKeptNotifications = 16;

struct Notifications {
    // One caller of the library at a time: it may wait on the bus for long.
    std::mutex call;
    // Held briefly, on the UI thread too; guards everything below.
    std::mutex mutex;
    std::string app_name;
    NotificationIcon icon;
    NotificationClicked clicked;
    std::deque<GObjectPtr<NotifyNotification>> shown;
};

Notifications& notifications() {
    static Notifications* n = new Notifications();  // outlives every library callback
    return *n;
}

// A service that reads markup in bodies would turn "<" and "&" from a page into tags.
bool server_reads_markup() {
    GListOf<g_free> caps(notify_get_server_caps());
    bool markup = false;
    for (GList* c = caps.get(); c; c = c->next)
        if (std::strcmp(static_cast<const char*>(c->data), "body-markup") == 0) markup = true;
    return markup;
}

// The library delivers the service's signals where its bus proxy was made: the default main
// context, that is the UI thread.
void on_default_action(NotifyNotification* n, char*, gpointer) {
    const char* token = notify_notification_get_activation_token(n);
    NotificationClicked clicked;
    {
        std::lock_guard<std::mutex> hold(notifications().mutex);
        clicked = notifications().clicked;
    }
    if (clicked) barrier("notification click", [&] { clicked(token ? token : ""); });
}

void on_closed(NotifyNotification* n, gpointer) {
    auto& all = notifications();
    std::lock_guard<std::mutex> hold(all.mutex);
    for (auto it = all.shown.begin(); it != all.shown.end(); ++it)
        if (it->get() == n) {
            all.shown.erase(it);
            break;
        }
}

}  // namespace

bool init_notifications(const std::string& app_name, NotificationIcon icon, NotificationClicked clicked) {
    auto& all = notifications();
    {
        std::lock_guard<std::mutex> hold(all.mutex);
        all.app_name = app_name;
        all.icon = std::move(icon);
        all.clicked = std::move(clicked);
    }
    return notify_is_initted() || notify_init(app_name.c_str());
}

Status show_notification(const std::string& title, const std::string& body) {
    if (!notify_is_initted()) return err("notifications are not available");
    // The library makes its bus proxy on first use and keeps it in a global: one caller at a time.
    auto& all = notifications();
    std::lock_guard<std::mutex> one_at_a_time(all.call);
    std::string app_name;
    NotificationIcon icon;
    {
        std::lock_guard<std::mutex> hold(all.mutex);
        app_name = all.app_name;
        icon = all.icon;
    }
    GCharPtr escaped;
    const char* text = body.c_str();
    if (!body.empty() && server_reads_markup()) {
        escaped.reset(g_markup_escape_text(body.c_str(), -1));
        text = escaped.get();
    }
    GObjectPtr<NotifyNotification> n(notify_notification_new(
        title.c_str(), body.empty() ? nullptr : text, icon.name.empty() ? nullptr : icon.name.c_str()));
    if (!icon.image_path.empty())
        notify_notification_set_hint(n.get(), "image-path", g_variant_new_string(icon.image_path.c_str()));
    notify_notification_add_action(n.get(), kDefaultAction, app_name.c_str(), on_default_action, nullptr, nullptr);
    g_signal_connect(n.get(), "closed", G_CALLBACK(on_closed), nullptr);
    GErrorPtr e;
    if (!notify_notification_show(n.get(), e.out())) return err(error_text(e));
    std::lock_guard<std::mutex> hold(all.mutex);
    all.shown.push_back(std::move(n));
    if (all.shown.size() > kKeptNotifications) all.shown.pop_front();
    return {};
}

}  // namespace vo::gtk
