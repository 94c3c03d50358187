#pragma once
// The application handle every handler and thread receives: configuration, platform, shared
// state and the injected side effects. Owned by main for the whole process.
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/env.h"
#include "core/paths.h"
#include "core/shared_state.h"
#include "core/shell_config.h"

namespace vo {

class Desktop;
class LoginItem;
class RunnerLink;
class Target;

struct App {
    const ShellConfig& config;
    const Target& target;
    const Env& env;
    Paths& paths;
    Desktop& desktop;
    LoginItem& login_item;
    RunnerLink& runner;  // the one link to the runner: ask, launch, watch and stop it
    SharedState& state;
    Clock& clock;
    std::vector<std::string> args;  // process arguments, the program path included
};

// Appends a line to the shell log.
void log_line(const App& app, std::string_view message);

}  // namespace vo
