#include "core/env.h"

#include <cstring>

extern char** environ;

namespace vo {

Env Env::from_process() {
    std::map<std::string, std::string> vars;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq) continue;
        vars.emplace(std::string(static_cast<const char*>(*e), eq), std::string(eq + 1));
    }
    return Env(std::move(vars));
}

std::optional<std::string> Env::get(const std::string& name) const {
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
}

}  // namespace vo
