#include "platform/gtk/update_window.h"

#include <vector>

#include "core/barrier.h"
#include "core/pages.h"
#include "core/desktop.h"
#include "core/shell_config.h"
#include "platform/gtk/bridge.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/web_process_recovery.h"
#include "platform/gtk/webkit_ptr.h"

namespace vo::gtk {
namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 250;
constexpr const char* kHeldKey = "vo-held-statements";

// Statements that arrived before the page finished loading, in arrival order.
struct Held {
    bool loaded = false;
    std::vector<std::string> statements;
};

void evaluate(WebKitWebView* view, const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    auto* held = static_cast<Held*>(g_object_get_data(G_OBJECT(view), kHeldKey));
    if (!held) return;
    if (event == WEBKIT_LOAD_STARTED) held->loaded = false;
    if (event != WEBKIT_LOAD_FINISHED) return;
    held->loaded = true;
    std::vector<std::string> pending;
    pending.swap(held->statements);
    barrier("update page loaded", [&] {
        for (const auto& s : pending) evaluate(view, s);
    });
}

void on_realize(GtkWidget* window, gpointer) {
    // Only moving and closing: the window manager offers no minimise, maximise or resize. Honoured
    // by X11 window managers; elsewhere the dialog hint and the fixed size carry the intent.
    if (GdkWindow* gw = gtk_widget_get_window(window))
        gdk_window_set_functions(gw, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
}

// The page is passive: no menu of back, reload and the like.
gboolean no_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
}

}  // namespace

Result<UpdateWindow> create_update_window(DesktopEvents& events, const ShellConfig& config, WebKitWebContext* context,
                                          const std::string& data_script) {
    // A plain toplevel, not one of the application's windows: the application's shortcuts (quit,
    // close window) must not act from here while an update installs.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window) return err("cannot create the update window");
    gtk_window_set_title(GTK_WINDOW(window), config.identity.product_name.c_str());
    gtk_window_set_role(GTK_WINDOW(window), kUpdateWindow);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    g_signal_connect(window, "realize", G_CALLBACK(on_realize), nullptr);

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // Added first, so it runs before the bridge's scripts and the page's own.
    UserScriptPtr data(webkit_user_script_new(data_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), data.get());
    // The view takes its own reference to the content manager.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content.get(), nullptr));
    // A window that cannot be resized takes its content's size: the view asks for exactly this.
    gtk_widget_set_size_request(view, kWidth, kHeight);
    gtk_container_add(GTK_CONTAINER(window), view);
    attach_bridge(events, WEBKIT_WEB_VIEW(view), content.get(), kUpdateWindow);
    attach_web_process_recovery(WEBKIT_WEB_VIEW(view), events, kUpdateWindow);
    auto held = hand_to_glib<Held>();
    g_object_set_data_full(G_OBJECT(view), kHeldKey, held.data, held.destroy);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(no_context_menu), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), kUpdatePage);
    gtk_widget_show_all(window);
    return UpdateWindow{GTK_WINDOW(window), WEBKIT_WEB_VIEW(view)};
}

void eval_in_update_page(WebKitWebView* view, const std::string& script) {
    auto* held = static_cast<Held*>(g_object_get_data(G_OBJECT(view), kHeldKey));
    if (held && !held->loaded) {
        held->statements.push_back(script);
        return;
    }
    evaluate(view, script);
}

}  // namespace vo::gtk
