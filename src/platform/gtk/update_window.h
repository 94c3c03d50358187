#pragma once
// The update window: a small fixed window on the update page, shown while a new version is
// downloaded and installed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "core/result.h"

namespace vo {
class DesktopEvents;
struct ShellConfig;
}  // namespace vo

namespace vo::gtk {

struct UpdateWindow {
    GtkWindow* window;
    WebKitWebView* view;
};

// Builds and shows the update window: title, 460 x 250 inner size, fixed, centred, closable,
// with data_script run in the page before the page's own script. No commands reach the shell
// from it: its bridge speaks for the window "cap-nhat", which no capability names.
Result<UpdateWindow> create_update_window(DesktopEvents& events, const ShellConfig& config, WebKitWebContext* context,
                                          const std::string& data_script);

// Evaluates a statement in the update page, holding it until the page's own script has run so
// that a step reported early is not lost.
void eval_in_update_page(WebKitWebView* view, const std::string& script);

}  // namespace vo::gtk
