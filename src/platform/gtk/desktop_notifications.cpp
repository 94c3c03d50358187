#include "platform/gtk/desktop_notifications.h"

#include <libnotify/notify.h>

#include <cstring>
#include <mutex>

#include "platform/gtk/gobject_ptr.h"

namespace vo::gtk {
namespace {

// A service that reads markup in bodies would turn "<" and "&" from a page into tags.
bool server_reads_markup() {
    GListOf<g_free> caps(notify_get_server_caps());
    bool markup = false;
    for (GList* c = caps.get(); c; c = c->next)
        if (std::strcmp(static_cast<const char*>(c->data), "body-markup") == 0) markup = true;
    return markup;
}

}  // namespace

bool init_notifications(const std::string& app_name) {
    return notify_is_initted() || notify_init(app_name.c_str());
}

Status show_notification(const std::string& title, const std::string& body) {
    if (!notify_is_initted()) return err("notifications are not available");
    // The library makes its bus proxy on first use and keeps it in a global: one caller at a time.
    static std::mutex one_at_a_time;
    std::lock_guard<std::mutex> hold(one_at_a_time);
    GCharPtr escaped;
    const char* text = body.c_str();
    if (!body.empty() && server_reads_markup()) {
        escaped.reset(g_markup_escape_text(body.c_str(), -1));
        text = escaped.get();
    }
    GObjectPtr<NotifyNotification> n(notify_notification_new(title.c_str(), body.empty() ? nullptr : text, nullptr));
    GErrorPtr e;
    if (!notify_notification_show(n.get(), e.out())) return err(error_text(e));
    return {};
}

}  // namespace vo::gtk
