#pragma once
// Downloads started in the main window: saved under a free name in the downloads folder, and
// the pages told how each one ended.
#include <webkit2/webkit2.h>

namespace vo::gtk {

class GtkShell;

// Handles the downloads of this web view (other views of the context keep the defaults).
void attach_downloads(GtkShell& shell, WebKitWebContext* context, WebKitWebView* view);

}  // namespace vo::gtk
