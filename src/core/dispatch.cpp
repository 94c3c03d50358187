/*
 * Turns JSON bridge messages into calls, and replies back into JSON. parse_bridge_call sorts a
 * message into either a drag request or a named command with optional arguments. run_bridge_call
 * sends either kind through is_granted for the caller before any handler or shell call runs.
 * bridge_answer serialises the CommandReply as "loi" for an error and "ket" otherwise.
 */
#include "core/dispatch.h"

#include "core/app.h"
#include "core/command_names.h"
#include "platform/shell.h"

namespace vo {

Result<BridgeCall> parse_bridge_call(std::string_view text) {
    // Parsing with exceptions off (third argument false) turns bad JSON into a discarded value
    // instead of a throw.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return err("malformed bridge message");
    auto command = j.find("lenh");
    auto origin = j.find("nguon");
    // A drag request is its own shape, never a command: no page can reach it through a name.
    if (auto drag = j.find("keo"); drag != j.end()) {
        // A drag needs "keo" exactly true, no "lenh", and a string "nguon". For example,
        // {"keo":true,"lenh":"x","nguon":"..."} is rejected rather than read as either kind.
        if (*drag != true || command != j.end() || origin == j.end() || !origin->is_string())
            return err("malformed bridge message");
        return BridgeCall{{}, nullptr, origin->get<std::string>(), true};
    }
    if (command == j.end() || !command->is_string() || origin == j.end() || !origin->is_string())
        return err("malformed bridge message");
    BridgeCall call{command->get<std::string>(), nullptr, origin->get<std::string>()};
    // Without "tham", args stays null; dispatch later hands the handler an empty object instead.
    if (auto args = j.find("tham"); args != j.end()) call.args = *args;
    return call;
}

std::string bridge_answer(const CommandReply& reply) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (reply.kind == CommandReply::Kind::Error)
        out["loi"] = reply.error;
    else
        out["ket"] = reply.value;
    // Replies may carry text from files and the system; never fail on bytes that are not UTF-8.
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string command_not_found(std::string_view name) { return "command " + std::string(name) + " not found"; }

std::string command_not_allowed(std::string_view name) {
    return "command " + std::string(name) + " not allowed on this page";
}

// Steps run in order: lookup, permission, argument check, handler. An unknown name is therefore
// reported as not found before any permission is consulted.
CommandReply dispatch(App& app, const Caller& caller, std::string_view name, const nlohmann::json& args) {
    const Command* command = find_command(name);
    if (!command) return CommandReply::fail(command_not_found(name));
    if (!is_granted(app.config.capabilities, caller, command->name))
        return CommandReply::fail(command_not_allowed(name));
    if (auto bad = check_args(*command, args)) return CommandReply::fail(*bad);
    return command->handler(app, args.is_null() ? nlohmann::json::object() : args);
}

Status start_window_drag(App& app, const Caller& caller) {
    if (!is_granted(app.config.capabilities, caller, kStartDragging)) return err(kWindowDragNotAllowed);
    app.shell.start_window_drag(caller.window);
    return {};
}

CommandReply run_bridge_call(App& app, const Caller& caller, const BridgeCall& call) {
    if (!call.window_drag) return dispatch(app, caller, call.command, call.args);
    auto started = start_window_drag(app, caller);
    // Converts the drag Status into a reply: an empty ok on success, or the drag's error text.
    return started ? CommandReply::ok() : CommandReply::fail(started.error());
}

}  // namespace vo
