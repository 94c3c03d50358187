#include "app/dispatch.h"

#include "app/app.h"
#include "app/command_table.h"
#include "core/barrier.h"
#include "core/desktop.h"

namespace vo {
namespace {

using json = nlohmann::json;

// Walks the message without building anything and stops at the first container nested too
// deep: the parser itself keeps its own stack, but copying, printing or comparing a value
// recurses once per level, and a page can send a hundred thousand of them.
struct DepthCheck final : json::json_sax_t {
    size_t limit;
    size_t depth = 0;
    bool too_deep = false;

    explicit DepthCheck(size_t max_depth) : limit(max_depth) {}
    bool open() {
        too_deep = ++depth > limit;
        return !too_deep;
    }
    bool close() {
        --depth;
        return true;
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(size_t) override { return open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

}  // namespace

Result<BridgeCall> parse_bridge_call(std::string_view text) {
    if (text.size() > kMaxBridgeText) return err(kBridgeTextTooLarge);
    // The message is one object around the arguments, hence one level more than they may use.
    DepthCheck check(kMaxBridgeDepth + 1);
    if (!json::sax_parse(text, &check)) return err(check.too_deep ? kBridgeTooDeep : "malformed bridge message");
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return err("malformed bridge message");
    auto command = j.find("command");
    auto origin = j.find("origin");
    // A drag request is its own shape, never a command: no page can reach it through a name.
    if (auto drag = j.find("drag"); drag != j.end()) {
        if (*drag != true || command != j.end() || origin == j.end() || !origin->is_string())
            return err("malformed bridge message");
        return BridgeCall{{}, nullptr, origin->get<std::string>(), true};
    }
    if (command == j.end() || !command->is_string() || origin == j.end() || !origin->is_string())
        return err("malformed bridge message");
    BridgeCall call{command->get<std::string>(), nullptr, origin->get<std::string>()};
    if (auto args = j.find("args"); args != j.end()) call.args = *args;
    return call;
}

std::string bridge_answer(const CommandReply& reply) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (reply.kind == CommandReply::Kind::Error)
        out["error"] = reply.error;
    else
        out["value"] = reply.value;
    // Replies may carry text from files and the system; never fail on bytes that are not UTF-8.
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

BridgeReply encode_reply(CommandReply reply) {
    switch (reply.kind) {
        case CommandReply::Kind::None:
            return {BridgeReply::When::Never, {}, {}};
        case CommandReply::Kind::Later:
            return {BridgeReply::When::Later, {}, [start = std::move(reply.later)](BridgeReply::Sink sink) {
                        barrier(
                            "bridge call", [&] { start([sink](CommandReply late) { sink(bridge_answer(late)); }); },
                            [&](const std::string& e) { sink(bridge_answer(CommandReply::fail(e))); });
                    }};
        case CommandReply::Kind::Value:
        case CommandReply::Kind::Error:
            break;
    }
    return {BridgeReply::When::Now, bridge_answer(reply), {}};
}

std::string command_not_found(std::string_view name) { return "command " + std::string(name) + " not found"; }

std::string command_not_allowed(std::string_view name) {
    return "command " + std::string(name) + " not allowed on this page";
}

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
    app.desktop.start_window_drag(caller.window);
    return {};
}

CommandReply run_bridge_call(App& app, const Caller& caller, const BridgeCall& call) {
    if (!call.window_drag) return dispatch(app, caller, call.command, call.args);
    auto started = start_window_drag(app, caller);
    return started ? CommandReply::ok() : CommandReply::fail(started.error());
}

}  // namespace vo
