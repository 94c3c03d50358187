#pragma once
// The web view's own error page never shows: a failed load of the center sends the window back
// to the startup page, which probes again; a failed local page falls back to the offline notice.
#include <webkit2/webkit2.h>

namespace vo {
struct ShellConfig;
}

namespace vo::gtk {

// config says which certificate a development build trusts on its domain; it outlives the view.
void attach_load_failure_handling(WebKitWebView* view, const ShellConfig& config);

// Shows the compiled-in offline notice in the view, under the local page origin.
void show_offline_notice(WebKitWebView* view);

}  // namespace vo::gtk
