#pragma once
// What the previous process installed, settled at start before anything may install again.
#include <string>
#include <vector>

namespace vo {

class Paths;

struct LastUpdate {
    // False when this start must install nothing: it was just updated to a version other than
    // the one that runs, and installing again would only repeat that, start after start.
    bool may_install = true;
    std::vector<std::string> log_lines;  // for the shell log, in order
};

// Settles the pending update and reads the update marker (removing one that names another
// version than the running one: that alone does not stop this start's check, it only logs).
LastUpdate settle_last_update(const Paths& paths, const std::string& running_version);

}  // namespace vo
