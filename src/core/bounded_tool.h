#pragma once
// A short system tool run to its end within a time limit. Its output goes to an unnamed file
// rather than a pipe, so that a tool that hangs is bounded by the clock and never by a read.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace vo {

class Clock;

// Runs program with args, its standard error discarded, and returns its standard output once it
// exits with status 0. A tool still running after limit is killed with everything it started;
// that, a failed start, a signal or another exit status is the error.
Result<std::string> run_bounded_tool(const std::filesystem::path& program, const std::vector<std::string>& args,
                                     Clock& clock, std::chrono::nanoseconds limit);

}  // namespace vo
