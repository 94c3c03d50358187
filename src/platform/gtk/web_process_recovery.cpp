#include "platform/gtk/web_process_recovery.h"

#include <chrono>

#include "app/desktop_events.h"
#include "core/barrier.h"
#include "core/pages.h"
#include "core/web_process_recovery.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/load_failures.h"

namespace vo::gtk {
namespace {

struct Watch {
    DesktopEvents* events;
    std::string label;
    WebProcessDeaths deaths;
};

const char* reason_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "crashed or was killed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
        default: return "was ended";
    }
}

// The page the view showed, again; a view that never got as far as an address starts over.
void reload(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    if (uri && *uri)
        webkit_web_view_reload(view);
    else
        webkit_web_view_load_uri(view, kStartupPage);
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    barrier("web-process-terminated", [&] {
        auto* watch = static_cast<Watch*>(data);
        // Standard error only, as for failed loads: the shell log's lines are fixed.
        g_printerr("morvessin: the web process of the %s window %s\n", watch->label.c_str(), reason_text(reason));
        WebProcessRecovery recovery = watch->deaths.on_death(watch->label, std::chrono::steady_clock::now());
        switch (recovery) {
            case WebProcessRecovery::Reload:
            case WebProcessRecovery::EndUpdate:  // the failure display needs a page to show it in
                reload(view);
                break;
            case WebProcessRecovery::ShowOffline:
                show_offline_notice(view);
                break;
        }
        watch->events->web_process_ended(watch->label, recovery);
    });
}

}  // namespace

void attach_web_process_recovery(WebKitWebView* view, DesktopEvents& events, const std::string& label) {
    auto watch = hand_to_glib<Watch>(&events, label, WebProcessDeaths{});
    g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(on_terminated), watch.data, watch.destroy_closure,
                          GConnectFlags{});
}

}  // namespace vo::gtk
