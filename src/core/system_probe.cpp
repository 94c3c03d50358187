/*
 * Implements SystemProbe on the running system, with one instance shared by the whole process.
 * Each call reads afresh and turns every failure into an empty or absent result rather than an
 * error.
 */
#include "core/system_probe.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>

#include "core/child_process.h"
#include "core/fd_read.h"
#include "core/text.h"
#include "core/unique_fd.h"

namespace vo {
namespace {

class RealSystemProbe final : public SystemProbe {
public:
    std::string run_tool(const fs::path& program, const std::vector<std::string>& args) override {
        // The tool's complaints would only clutter the shell's own standard error.
        UniqueFd null_fd{::open("/dev/null", O_WRONLY | O_CLOEXEC)};
        SpawnSpec spec{program, args, {}, -1, null_fd.get(), true};
        auto child = ChildProcess::spawn(spec);
        if (!child) return {};
        // Output is read to the end before the wait, so a tool that writes a lot cannot stall on a
        // full pipe.
        std::string out = child->read_all_stdout();
        (void)child->wait();
        return to_valid_utf8(out);
    }

    std::optional<std::string> read_file(const fs::path& path) override {
        auto text = vo::read_file(path);
        if (!text) return std::nullopt;
        return std::move(*text);
    }

    std::vector<std::string> list_dir(const fs::path& path) override {
        std::vector<std::string> names;
        std::error_code ec;
        // Iteration stops at the first error and keeps the names gathered so far. Sorting gives a
        // stable order whatever order the folder returns.
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::optional<fs::path> read_link(const fs::path& path) override {
        std::error_code ec;
        fs::path target = fs::read_symlink(path, ec);
        if (ec) return std::nullopt;
        return target;
    }

    std::optional<std::string> host_name() override {
        char buf[HOST_NAME_MAX + 1] = {};
        // The buffer is zeroed and one byte is held back, so a name truncated to fill it still
        // ends in a terminator.
        if (::gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
        return std::string(buf);
    }
};

}  // namespace

SystemProbe& system_probe() {
    // Built on first use and shared by every caller.
    static RealSystemProbe probe;
    return probe;
}

}  // namespace vo
