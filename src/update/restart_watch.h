#pragma once
// Starting the next instance of the shell after an update, and watching that it comes up.
// The old process is the one that can still run when the new executable cannot: it starts the
// new version and stays until that version has logged its start (it then settles the pending
// update, which removes its state). Should the new process fail to start, end first, or not get
// there within the bound, the old bundle comes back and starts instead.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"

namespace vo {

inline constexpr std::chrono::seconds kNewVersionStartBound{120};

// Starts argv (argv[0] is the executable's path) with the process's environment and no
// descriptor but the standard three. Without a pending update nothing is watched. `log` hears
// one line when the old bundle is brought back. The error says why no instance could be started.
Status start_next_instance(const std::vector<std::string>& argv, const std::filesystem::path& pending_file,
                           std::chrono::milliseconds bound, const std::function<void(const std::string&)>& log);

}  // namespace vo
