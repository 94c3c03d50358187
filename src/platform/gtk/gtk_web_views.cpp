#include "platform/gtk/gtk_web_views.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "core/env.h"
#include "core/permissions.h"
#include "core/shell_config.h"
#include "platform/gtk/committed_address.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_windows.h"
#include "platform/gtk/update_window.h"
#include "platform/gtk/web_context.h"
#include "platform/exit_signals.h"

namespace vo::gtk {

GtkWebViews::GtkWebViews(DesktopThreads& threads, const ShellConfig& config, GtkWindows& windows)
    : threads_(threads), config_(config), windows_(windows) {}

void GtkWebViews::eval_script(std::string_view label, const std::string& script) {
    std::string l(label);
    run_on_ui(threads_, [this, l, script] {
        WebKitWebView* v = windows_.view_for(l);
        if (!v) return;
        if (l == kUpdateWindow)
            eval_in_update_page(v, script);
        else
            webkit_web_view_evaluate_javascript(v, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

void GtkWebViews::emit(std::string_view event, const nlohmann::json& payload) {
    // The bridge script of each page defines window.__vo_event and fans the event out to
    // the handlers registered with window.vo.listen. A page that holds no capability in the
    // main window hears nothing.
    std::string script = "window.__vo_event && window.__vo_event(" + nlohmann::json(std::string(event)).dump() +
                         ", " + payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");";
    run_on_ui(threads_, [this, script] {
        WebKitWebView* v = windows_.view_for(kMainWindow);
        // The document that committed hears events, not the one the view is on its way to.
        if (!v || !may_hear_events(config_.capabilities, kMainWindow, committed_address(v))) return;
        webkit_web_view_evaluate_javascript(v, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

void GtkWebViews::open_external(const std::string& url) {
    run_on_ui(threads_, [url] {
        // The system's handler (a browser it may start) must not inherit the shell's blocked signals.
        ExitSignalsUnblocked plain_signals;
        // Nor the renderer switches the shell set for its own web views: a browser started
        // here decides its own.
        GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
        for (const auto& name : variables_set_for_this_process()) g_app_launch_context_unsetenv(context.get(), name.c_str());
        g_app_info_launch_default_for_uri(url.c_str(), context.get(), nullptr);
    });
}

void GtkWebViews::trust_dev_host(const std::string& host) {
    gtk::trust_dev_host(windows_.web_context(), config_, host);
}

}  // namespace vo::gtk
