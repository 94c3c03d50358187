/*
 * Turns off hardware acceleration in a web view when the machine has no GPU render node, checking
 * /dev/dri once per process.
 */
#include "platform/gtk/view_settings.h"

#include <filesystem>
#include <string>

namespace vo::gtk {

bool has_gpu_render_node() {
    std::error_code ec;
    // Any error, including a missing /dev/dri, ends the scan and counts as no render node.
    for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
}

void apply_view_settings(WebKitWebView* view) {
    static const bool gpu = has_gpu_render_node();
    if (!gpu)
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace vo::gtk
