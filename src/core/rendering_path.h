#pragma once
// How the web views draw, decided before GTK starts. WebKitGTK's DMABUF renderer leaves a blank
// window on NVIDIA's proprietary driver; without a GPU, accelerated compositing runs on Mesa's
// software renderer and holds a GL context and its buffers for nothing. WebKit reads both of its
// switches from the environment only, so the choice is made as variables, and a variable the
// user set is theirs: it is never overridden.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vo {

class Env;

inline constexpr const char* kDisableDmabufVar = "WEBKIT_DISABLE_DMABUF_RENDERER";
inline constexpr const char* kDisableCompositingVar = "WEBKIT_DISABLE_COMPOSITING_MODE";

struct RenderingPath {
    // Variables the shell sets for its own web views; none the user had set.
    std::vector<std::pair<std::string, std::string>> variables;
    // The one log line that tells which path was taken and why.
    std::string log_line;
};

// Decides from the machine seen under root ("/" outside tests): its render nodes in dev/dri,
// NVIDIA's proprietary driver in proc/driver/nvidia/version or proc/modules, and the user's
// own switches in env.
RenderingPath choose_rendering_path(const std::filesystem::path& root, const Env& env);

// Sets the chosen variables in this process alone (children get the user's environment).
// Before gtk_init and before any thread starts.
void apply_rendering_path(const RenderingPath& path);

}  // namespace vo
