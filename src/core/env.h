#pragma once
// A snapshot of the process environment, so that every decision that reads a variable can be
// tested with a table of its own.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vo {

class Env {
public:
    Env() = default;
    explicit Env(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}

    // The environment of this process, read once.
    static Env from_process();
    // The environment this process hands to the programs it starts: its own, less what the
    // shell set for its own libraries alone (set_for_this_process).
    static Env for_children();

    // The value of a variable, or nothing when it is not set.
    std::optional<std::string> get(const std::string& name) const;

    void set(const std::string& name, std::string value) { vars_[name] = std::move(value); }
    void unset(const std::string& name) { vars_.erase(name); }
    const std::map<std::string, std::string>& all() const { return vars_; }

private:
    std::map<std::string, std::string> vars_;
};

// Sets a variable in this process's environment for a library that reads it only from there
// (WebKit's renderer switches), and keeps it out of for_children(): the runner, the opener and
// a restarted shell get the user's environment, not the shell's choices for its web views.
// Call before any thread reads or writes the environment.
void set_for_this_process(const std::string& name, const std::string& value);

// Names set through set_for_this_process, in the order they were set.
std::vector<std::string> variables_set_for_this_process();

}  // namespace vo
