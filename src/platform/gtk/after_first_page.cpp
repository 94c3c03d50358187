#include "platform/gtk/after_first_page.h"

#include <string_view>

#include "platform/gtk/gobject_ptr.h"

namespace vo::gtk {
namespace {

struct Pending {
    std::function<void()> fn;
    WebKitWebView* view = nullptr;  // weak: cleared when the view goes
    gulong handler = 0;
    guint timeout = 0;
};

void finish(Pending* p) {
    if (p->view) {
        g_signal_handler_disconnect(p->view, p->handler);
        g_object_remove_weak_pointer(G_OBJECT(p->view), reinterpret_cast<gpointer*>(&p->view));
    }
    if (p->timeout) g_source_remove(p->timeout);
    auto fn = std::move(p->fn);
    HandedToGlib<Pending>::destroy(p);
    fn();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    const char* uri = webkit_web_view_get_uri(view);
    // The shell's own pages come from memory; only a page from the network means the start is over.
    std::string_view u = uri ? uri : "";
    if (u.rfind("https:", 0) != 0 && u.rfind("http:", 0) != 0) return;
    finish(static_cast<Pending*>(data));
}

gboolean on_fallback(gpointer data) {
    auto* p = static_cast<Pending*>(data);
    p->timeout = 0;  // this source ends as it returns
    finish(p);
    return G_SOURCE_REMOVE;
}

}  // namespace

void run_after_first_page(WebKitWebView* view, unsigned fallback_seconds, std::function<void()> fn) {
    Pending* p = hand_to_glib<Pending>(std::move(fn), view).data;
    if (view) {
        g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&p->view));
        p->handler = g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), p);
    }
    p->timeout = g_timeout_add_seconds(fallback_seconds, on_fallback, p);
}

}  // namespace vo::gtk
