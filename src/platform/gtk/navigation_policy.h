#pragma once
// The main window's navigation and new-window decisions, carried out for the web view.
#include <webkit2/webkit2.h>

namespace vo {
class DesktopEvents;
}

namespace vo::gtk {

class GtkDesktop;

// Connects the decisions, which events makes, to a web view: refused addresses stay out of it
// (some go to the system's handler through shell) and no new window is ever created.
void attach_navigation_policy(DesktopEvents& events, GtkDesktop& desktop, WebKitWebView* view);

}  // namespace vo::gtk
