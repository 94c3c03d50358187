/*
 * Makes the macOS profile the current target, and finds the running executable by asking dyld for
 * its path and then resolving that path to a canonical absolute one.
 */
#include <mach-o/dyld.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "core/os_error.h"
#include "core/target.h"

namespace vo {

const Target& current_target() { return macos_target(); }

Result<fs::path> running_executable_path() {
    uint32_t size = 0;
    // With a zero size the call writes nothing and reports the buffer size it needs.
    _NSGetExecutablePath(nullptr, &size);
    std::string buf(size, '\0');
    if (_NSGetExecutablePath(buf.data(), &size) != 0) return err(os_error_text(ENAMETOOLONG));
    // Cut at the first NUL the call wrote.
    buf.resize(buf.find('\0') == std::string::npos ? buf.size() : buf.find('\0'));
    std::error_code ec;
    fs::path p = fs::canonical(buf, ec);
    if (ec) return err(os_error_text(ec));
    return p;
}

}  // namespace vo
