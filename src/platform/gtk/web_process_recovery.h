#pragma once
// A web view whose web process dies is never left blank: the decision is the core's
// (core/web_process_recovery.h); this only wires WebKit's signal to it.
#include <webkit2/webkit2.h>

#include <string>

namespace vo {
class DesktopEvents;
}

namespace vo::gtk {

// Watches the view's web process for the window with this label; events hears of each end once
// the view is recovered.
void attach_web_process_recovery(WebKitWebView* view, DesktopEvents& events, const std::string& label);

}  // namespace vo::gtk
