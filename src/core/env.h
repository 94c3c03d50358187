#pragma once
// A snapshot of the process environment, so that every decision that reads a variable can be
// tested with a table of its own.
#include <map>
#include <optional>
#include <string>

namespace vo {

class Env {
public:
    Env() = default;
    explicit Env(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}

    // The environment of this process, read once.
    static Env from_process();

    // The value of a variable, or nothing when it is not set.
    std::optional<std::string> get(const std::string& name) const;

    void set(const std::string& name, std::string value) { vars_[name] = std::move(value); }
    void unset(const std::string& name) { vars_.erase(name); }
    const std::map<std::string, std::string>& all() const { return vars_; }

private:
    std::map<std::string, std::string> vars_;
};

}  // namespace vo
