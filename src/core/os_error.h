#pragma once
#include <string>
#include <system_error>

namespace vo {

// The system's message for an error number followed by the number, e.g.
// "Permission denied (os error 13)": the form every file-system error text takes.
std::string os_error_text(int errnum);

// Same, for an error code from <filesystem>.
std::string os_error_text(const std::error_code& ec);

}  // namespace vo
