#pragma once
// The one table of the commands a page may call: each row its name, its arguments and its
// handler. The names the capabilities are checked against come from here too.
#include <array>
#include <cstddef>
#include <string_view>

#include "app/commands.h"

namespace vo {

// How many commands the shell has; the table must hold exactly this many rows.
inline constexpr size_t kCommandCount = 17;

// Every command this shell handles, matched byte for byte by name.
const std::array<Command, kCommandCount>& command_table();

// The names of the table's rows, in its order.
const std::array<std::string_view, kCommandCount>& command_names();

// The command of that exact name, or nullptr.
const Command* find_command(std::string_view name);

}  // namespace vo
