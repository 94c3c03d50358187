#pragma once
// The command bridge of a web view: window.vo in the page, a relay in an isolated script world,
// and the handler that judges each call by facts the page cannot forge.
#include <webkit2/webkit2.h>

#include <string>

namespace vo {
class DesktopEvents;
}

namespace vo::gtk {

// Installs the bridge on a web view built on this content manager, for the window with this
// label; each call goes to events. Call before the first page loads.
void attach_bridge(DesktopEvents& events, WebKitWebView* view, WebKitUserContentManager* content,
                   const std::string& label);

}  // namespace vo::gtk
