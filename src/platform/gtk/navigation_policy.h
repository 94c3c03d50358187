#pragma once
// The main window's navigation and new-window decisions, carried out for the web view.
#include <webkit2/webkit2.h>

namespace vo::gtk {

class GtkShell;

// Connects the decisions to a web view: refused addresses stay out of it (some go to the
// system's handler) and no new window is ever created.
void attach_navigation_policy(GtkShell& shell, WebKitWebView* view);

}  // namespace vo::gtk
