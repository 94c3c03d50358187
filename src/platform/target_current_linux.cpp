#include <cerrno>

#include "core/os_error.h"
#include "platform/target.h"

namespace vo {

const Target& current_target() { return linux_target(); }

Result<fs::path> Target::executable_path() const {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return err(os_error_text(ec));
    return p;
}

}  // namespace vo
