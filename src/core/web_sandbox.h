#pragma once
// What the shell says when WebKit's sandbox cannot be had. Bubblewrap needs unprivileged user
// namespaces; Ubuntu's AppArmor, some containers and firejail refuse them, and WebKit would then
// end the page's process before any window shows. The shell runs pages without the sandbox
// there, and says why in its log with what an administrator can do about it.
#include <string>
#include <string_view>

namespace vo {

// Why a trial of bubblewrap failed, for one log line: bubblewrap's own last message when it
// wrote one (trimmed, on one line), else how the run ended (outcome).
std::string bubblewrap_failure(std::string_view stderr_text, std::string_view outcome);

// The log line for pages run without the sandbox: why, and how to allow it for exe.
std::string web_sandbox_off_line(std::string_view why, std::string_view exe);

}  // namespace vo
