/*
 * Snapshots environ into an Env map. It also keeps a mutex-guarded list of the names this process
 * set for itself, which for_children erases from a fresh snapshot.
 */
#include "core/env.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern char** environ;

namespace vo {
namespace {

std::mutex own_mutex;
std::vector<std::string>& own_names() {
    static std::vector<std::string> names;
    return names;
}

}  // namespace

Env Env::from_process() {
    std::map<std::string, std::string> vars;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq) continue;
        // The split is at the first '='. "A=b=c" gives name A and value "b=c"; entries without '='
        // are skipped, and emplace keeps the first of any repeated name.
        vars.emplace(std::string(static_cast<const char*>(*e), eq), std::string(eq + 1));
    }
    return Env(std::move(vars));
}

Env Env::for_children() {
    Env env = from_process();
    // Erased by name, so a child gets no value for such a variable at all, even one the user had
    // set before the shell changed it.
    for (const auto& name : variables_set_for_this_process()) env.unset(name);
    return env;
}

void set_for_this_process(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
    std::lock_guard lock(own_mutex);
    auto& names = own_names();
    // Setting a name again updates the value but keeps its first place in the list.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

std::vector<std::string> variables_set_for_this_process() {
    std::lock_guard lock(own_mutex);
    return own_names();
}

std::optional<std::string> Env::get(const std::string& name) const {
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
}

}  // namespace vo
