#pragma once
// The main window: a GtkApplicationWindow around one web view on the startup page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/result.h"
#include "platform/gtk/navigation_policy.h"

namespace vo {
class DesktopEvents;
struct ShellConfig;
}  // namespace vo

namespace vo::gtk {

struct MainWindow {
    GtkWindow* window;
    WebKitWebView* view;
};

// Builds and shows the main window: title, 1280 x 820 inner size, 900 x 600 minimum, first page.
// Its page's calls, navigations, downloads and web process go to events; handoff carries out
// what the navigation policy hands on.
Result<MainWindow> create_main_window(NavigationHandoff handoff, DesktopEvents& events, const ShellConfig& config,
                                      GtkApplication* gapp, WebKitWebContext* context);

// Lets the window manager move the window with the pointer while the primary button is down.
void begin_window_drag(GtkWindow* window);

}  // namespace vo::gtk
