#pragma once
// What a command is: its name, the arguments a page passes and its handler, and what a handler
// replies. The commands themselves are rows of the one table (app/command_table.cpp). Handlers
// run on the UI thread, in arrival order, and never wait there: one whose answer comes from a
// peer replies later (see CommandReply).
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vo {

struct App;

// The type a page argument must have.
enum class ArgType { String, Boolean, StringArray, Any };

// One page argument, by its lowerCamelCase key. Optional arguments may be absent or null.
struct ArgSpec {
    std::string key;
    ArgType type;
    bool required;
};

struct CommandReply;
// Delivers a reply that comes later; called once, on the UI thread.
using ReplySink = std::function<void(CommandReply)>;

// What a handler produced: a JSON reply, an error text (passed to the page unchanged), no
// reply at all (the application restarts), or a reply that comes later: the handler left work
// waiting on a peer (the notification service) and `later` starts it with the sink that
// answers, so that the UI thread goes on meanwhile.
struct CommandReply {
    enum class Kind { Value, Error, None, Later };
    Kind kind = Kind::Value;
    nlohmann::ordered_json value;
    std::string error;
    std::function<void(ReplySink)> later;

    static CommandReply ok(nlohmann::ordered_json v = nullptr) { return {Kind::Value, std::move(v), {}, {}}; }
    static CommandReply fail(std::string e) { return {Kind::Error, nullptr, std::move(e), {}}; }
    static CommandReply none() { return {Kind::None, nullptr, {}, {}}; }
    static CommandReply deferred(std::function<void(ReplySink)> start) {
        return {Kind::Later, nullptr, {}, std::move(start)};
    }
};

// A handler receives the application and the argument object after its arguments were checked.
using CommandHandler = std::function<CommandReply(App&, const nlohmann::json& args)>;

struct Command {
    std::string name;
    std::vector<ArgSpec> args;
    CommandHandler handler;
};

// Checks the argument object against the specs; the error is the bridge's own message.
std::optional<std::string> check_args(const Command& command, const nlohmann::json& args);

// An argument's value, or nothing when absent or null.
std::optional<nlohmann::json> arg(const nlohmann::json& args, const std::string& key);

}  // namespace vo
