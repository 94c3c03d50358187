/*
 * Turns a checked manifest into the package Node directory to use, and marks a failing one with
 * the broken marker. probe_package looks at a package launch after 25 seconds and relaunches
 * through launch(), which then passes over the marked directory.
 */
#include "runner/runner_package.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/fd_read.h"
#include "core/paths.h"
#include "core/shared_state.h"
#include "core/target.h"
#include "core/text.h"
#include "core/unique_fd.h"
#include "runner/runner_link.h"
#include "runner/runner_wire.h"

namespace vo {
namespace {

bool valid_node_name(const std::string& name) {
    // Only 'v' followed by digits and dots is accepted, at most 20 characters, such as "v20.11.1";
    // no slash can appear, so the result stays one level below package_area/node.
    if (name.empty() || name.size() > 20 || name[0] != 'v') return false;
    for (size_t i = 1; i < name.size(); ++i)
        if (!(name[i] == '.' || (name[i] >= '0' && name[i] <= '9'))) return false;
    return true;
}

void write_marker(const fs::path& file) {
    UniqueFd fd{::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (!fd) return;
    // The marker's own text is written as the content; an open or write failure is ignored.
    ssize_t n = ::write(fd.get(), kBrokenMarker, 4);
    (void)n;
}

}  // namespace

std::optional<fs::path> package_dir_from_manifest(std::string_view text, const fs::path& package_area) {
    if (!is_valid_utf8(text)) return std::nullopt;
    auto j = parse_runner_json(text);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    auto sha = j.find("node_sha256");
    // node_sha256 only has to be a string; its value is not used here.
    if (sha == j.end() || !sha->is_string()) return std::nullopt;
    auto node = j.find("node");
    if (node == j.end() || !node->is_string()) return std::nullopt;
    std::string name = node->get<std::string>();
    if (!valid_node_name(name)) return std::nullopt;
    return package_area / "node" / name;
}

std::optional<fs::path> RunnerLink::find_package() {
    fs::path area = paths_.data_dir() / "may-chay";
    auto text = read_file(area / target_.package_dir_name() / "gm.json");
    if (!text) return std::nullopt;
    return package_dir_from_manifest(*text, area);
}

void RunnerLink::mark_package_broken(const fs::path& package_dir) {
    fs::path marker = package_dir / kBrokenMarker;
    write_marker(marker);
    log("node cua goi khong chay duoc - danh dau " + display_path(marker) + " , quay ve node trong vo");
}

void RunnerLink::probe_package() {
    clock_.sleep_for(std::chrono::seconds(25));
    {
        auto lock = state_.runner.lock();
        if (!lock) return;
        auto& slot = **lock;
        if (!slot) return;
        // A slot emptied in the meantime leaves nothing to probe; a try_wait error falls through
        // and is treated as an exit.
        auto exited = slot->try_wait();
        if (exited.ok() && !*exited) return;  // the package Node works
    }
    // The runner lock is released before this point, and launch() below takes that lock itself.
    if (alive()) return;  // something answers on the port after all
    auto dir = find_package();
    if (!dir) return;
    mark_package_broken(*dir);
    (void)launch();
}

}  // namespace vo
