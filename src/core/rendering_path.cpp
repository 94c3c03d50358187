/*
 * Probes the machine under root for a GPU render node and the NVIDIA kernel driver. It then turns
 * on each WebKit switch only where the user left it unset, and records one log line of the
 * outcome. apply_rendering_path then exports the chosen variables.
 */
#include "core/rendering_path.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "core/env.h"

namespace vo {
namespace {

namespace fs = std::filesystem;

bool has_render_node(const fs::path& root) {
    std::error_code ec;
    // A missing dev/dri sets ec, and the answer is no GPU.
    for (fs::directory_iterator it(root / "dev/dri", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
}

// The proprietary kernel module (and NVIDIA's open one, which serves the same user-space driver)
// is "nvidia"; nouveau, the free driver, draws well with DMABUF.
bool has_nvidia_driver(const fs::path& root) {
    std::error_code ec;
    if (fs::exists(root / "proc/driver/nvidia/version", ec)) return true;
    std::ifstream modules(root / "proc/modules");
    std::string line;
    while (std::getline(modules, line))
        if (line.rfind("nvidia ", 0) == 0) return true;
    return false;
}

std::string user_choice(const char* name, const std::string& value) {
    return std::string(name) + "=" + value + " cua nguoi dung";
}

}  // namespace

RenderingPath choose_rendering_path(const fs::path& root, const Env& env) {
    RenderingPath path;
    const bool gpu = has_render_node(root);
    const bool nvidia = has_nvidia_driver(root);
    const std::optional<std::string> user_compositing = env.get(kDisableCompositingVar);
    const std::optional<std::string> user_dmabuf = env.get(kDisableDmabufVar);

    std::string compositing;
    // A value the user set is only reported, whatever it is, and no variable is added.
    if (user_compositing) {
        compositing = user_choice(kDisableCompositingVar, *user_compositing);
    } else if (!gpu) {
        path.variables.emplace_back(kDisableCompositingVar, "1");
        compositing = "khong tang toc (khong co gpu)";
    } else {
        compositing = "tang toc gpu";
    }

    std::string dmabuf;
    if (user_dmabuf) {
        dmabuf = ", " + user_choice(kDisableDmabufVar, *user_dmabuf);
    } else if (nvidia) {
        path.variables.emplace_back(kDisableDmabufVar, "1");
        dmabuf = ", tat dmabuf (driver nvidia rieng)";
    }
    // Example: a GPU, the NVIDIA driver and neither variable set give one variable, DMABUF set to
    // 1, and both parts appear in the log line.
    path.log_line = "cach ve trang: " + compositing + dmabuf;
    return path;
}

void apply_rendering_path(const RenderingPath& path) {
    for (const auto& [name, value] : path.variables) set_for_this_process(name, value);
}

}  // namespace vo
