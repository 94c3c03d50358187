#include <cerrno>

#include "core/os_error.h"
#include "core/target.h"

namespace vo {

const Target& current_target() { return linux_target(); }

Result<fs::path> running_executable_path() {
    // Read once, at the first call early in start-up: after an update has swapped the bundle,
    // /proc/self/exe names the deleted old file, while the path the shell started from holds
    // the new executable that a restart must run.
    static const Result<fs::path> first = []() -> Result<fs::path> {
        std::error_code ec;
        fs::path p = fs::read_symlink("/proc/self/exe", ec);
        if (ec) return err(os_error_text(ec));
        return p;
    }();
    return first;
}

}  // namespace vo
