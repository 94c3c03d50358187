#pragma once
// The two questions a command line may ask before the shell starts: its version and its
// options. They are answered on standard output with no display, no data folder and no log.
#include <optional>
#include <string>
#include <vector>

#include "core/shell_config.h"

namespace vo {

// The text to print and the exit status for a command line that only asks a question.
struct CommandLineAnswer {
    std::string text;
    int status = 0;
};

// The answer when an argument after the program's path is "--version", "--help" or "-h"
// (the first such argument counts); nothing when the shell should start as usual.
std::optional<CommandLineAnswer> answer_command_line(const std::vector<std::string>& args, const Identity& identity);

}  // namespace vo
