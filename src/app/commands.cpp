/*
 * Checks a command's page arguments against its ArgSpec list before the handler runs. Each spec is
 * looked up with arg, which treats null the same as absent. A missing required key or a wrong type
 * returns that spec's message. Nothing returned means every spec passed.
 */
#include "app/commands.h"

namespace vo {
namespace {

bool has_type(const nlohmann::json& v, ArgType t) {
    switch (t) {
        case ArgType::String:
            return v.is_string();
        case ArgType::Boolean:
            return v.is_boolean();
        case ArgType::StringArray:
            // Every element must be a string, so an empty array passes.
            if (!v.is_array()) return false;
            for (const auto& e : v)
                if (!e.is_string()) return false;
            return true;
        case ArgType::Any:
            return true;
    }
    return false;
}

const char* type_name(ArgType t) {
    switch (t) {
        case ArgType::String:
            return "a string";
        case ArgType::Boolean:
            return "a boolean";
        case ArgType::StringArray:
            return "an array of strings";
        case ArgType::Any:
            return "any value";
    }
    return "";
}

}  // namespace

std::optional<nlohmann::json> arg(const nlohmann::json& args, const std::string& key) {
    if (!args.is_object()) return std::nullopt;
    auto it = args.find(key);
    // A null value counts as absent, so an optional argument sent as null passes the check.
    if (it == args.end() || it->is_null()) return std::nullopt;
    return *it;
}

std::optional<std::string> check_args(const Command& command, const nlohmann::json& args) {
    // A null argument object is accepted and behaves like an empty one; it then fails only if a
    // spec is required.
    if (!args.is_object() && !args.is_null())
        return "invalid args for command " + command.name + ": expected an object";
    // Specs are checked in order and the first failure is returned; keys that no spec names are
    // not checked at all.
    for (const auto& spec : command.args) {
        auto v = arg(args, spec.key);
        if (!v) {
            if (spec.required)
                return "invalid args `" + spec.key + "` for command `" + command.name + "`: missing required key " +
                       spec.key;
            continue;
        }
        if (!has_type(*v, spec.type))
            return "invalid args `" + spec.key + "` for command `" + command.name + "`: expected " +
                   type_name(spec.type);
    }
    return std::nullopt;
}

}  // namespace vo
