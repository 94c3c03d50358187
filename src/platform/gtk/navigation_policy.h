#pragma once
// The main window's navigation and new-window decisions, carried out for the web view.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace vo {
class DesktopEvents;
}

namespace vo::gtk {

// What the policy hands on once a decision is made; both are called on the UI thread.
struct NavigationHandoff {
    // Lets the web views trust the development certificate on a host an allowed page goes to.
    std::function<void(const std::string& host)> trust_dev_host;
    // Hands a refused address to the system's default handler.
    std::function<void(const std::string& url)> open_external;
};

// Connects the decisions, which events makes, to a web view: refused addresses stay out of it
// (some go to the system's handler through handoff) and no new window is ever created.
void attach_navigation_policy(DesktopEvents& events, NavigationHandoff handoff, WebKitWebView* view);

}  // namespace vo::gtk
