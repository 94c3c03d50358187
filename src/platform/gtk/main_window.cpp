/*
 * Builds the main window around one web view, and lets the page start a move of that window.
 * create_main_window makes the window, creates the view on the given context with a new content
 * manager, attaches failure handling, web process recovery, the bridge, navigation policy and
 * downloads, and only then loads the startup page and shows the window. begin_window_drag asks the
 * window manager to move the window from where the pointer is now.
 */
#include "platform/gtk/main_window.h"

#include <string>

#include "core/pages.h"
#include "core/desktop.h"
#include "core/shell_config.h"
#include "platform/gtk/bridge.h"
#include "platform/gtk/downloads.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/load_failures.h"
#include "platform/gtk/web_process_recovery.h"

namespace vo::gtk {

Result<MainWindow> create_main_window(NavigationHandoff handoff, DesktopEvents& events, const ShellConfig& config,
                                      GtkApplication* gapp, WebKitWebContext* context) {
    GtkWidget* window = gtk_application_window_new(gapp);
    // This fails before anything else is built, so there is nothing to undo.
    if (!window) return err("cannot create the main window");
    gtk_window_set_title(GTK_WINDOW(window), config.identity.product_name.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    // Zero-initialised so that only the minimum size, the one part named in the mask below, is
    // read.
    GdkGeometry hints{};
    hints.min_width = 900;
    hints.min_height = 600;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_role(GTK_WINDOW(window), "main");

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // The view takes its own reference to the content manager.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content.get(), nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    attach_load_failure_handling(WEBKIT_WEB_VIEW(view), config);
    attach_web_process_recovery(WEBKIT_WEB_VIEW(view), events, kMainWindow);
    attach_bridge(events, WEBKIT_WEB_VIEW(view), content.get(), kMainWindow);
    attach_navigation_policy(events, std::move(handoff), WEBKIT_WEB_VIEW(view));
    attach_downloads(events, context, WEBKIT_WEB_VIEW(view));
    // Loaded last: every handler is attached first, so the startup page's own navigation, failures
    // and downloads already go through them.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), kStartupPage);
    gtk_widget_show_all(window);
    return MainWindow{GTK_WINDOW(window), WEBKIT_WEB_VIEW(view)};
}

void begin_window_drag(GtkWindow* window) {
    GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(GTK_WIDGET(window)));
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!root || !pointer) return;
    gint x = 0, y = 0;
    GdkModifierType state{};
    // The position is in root-window coordinates, as gtk_window_begin_move_drag takes them; state
    // holds the buttons pressed right now.
    gdk_window_get_device_position(root, pointer, &x, &y, &state);
    // The request travels from the page after the press; when the button is already up, a move
    // begun now would follow the pointer until some later click.
    if (!(state & GDK_BUTTON1_MASK)) return;
    gtk_window_begin_move_drag(window, 1, x, y, gtk_get_current_event_time());
}

}  // namespace vo::gtk
