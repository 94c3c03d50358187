#pragma once
// Settings every web view of the shell gets.
#include <webkit2/webkit2.h>

namespace vo::gtk {

// Without a GPU, WebKit's accelerated compositing runs on Mesa's software renderer: the web
// process then holds a GL context and its buffers for nothing (about 90 MB more on the startup
// page) and draws more slowly. Such machines get WebKit's non-accelerated drawing instead;
// machines with a GPU keep WebKit's default.
void apply_view_settings(WebKitWebView* view);

// True when the machine has a DRM render node (/dev/dri/renderD*), that is a GPU the web process
// could draw with.
bool has_gpu_render_node();

}  // namespace vo::gtk
