#pragma once
// Downloads started in the main window: saved under a free name in the downloads folder, and
// the pages told how each one ended.
#include <webkit2/webkit2.h>

namespace vo {
class DesktopEvents;
}

namespace vo::gtk {

// Handles the downloads of this web view (other views of the context keep the defaults): events
// names the folder and hears how each one ended.
void attach_downloads(DesktopEvents& events, WebKitWebContext* context, WebKitWebView* view);

}  // namespace vo::gtk
