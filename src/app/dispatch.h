#pragma once
// From a page's call to a reply: name lookup, permission, arguments, handler, and the reply
// encoded for the relay. The bridge of the platform hands each call here and passes the encoded
// reply back unchanged.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "app/desktop_events.h"
#include "core/permissions.h"
#include "core/result.h"

namespace vo {

struct App;

// One call as the relay hands it over: the command name, the argument object and the origin
// the relay read in its own script world. A window drag request carries no command.
struct BridgeCall {
    std::string command;
    nlohmann::json args;
    std::string origin;
    bool window_drag = false;
};

// Bounds on what a page may hand the shell in one call: the JSON text of the whole message, and
// how deep its arguments nest (the argument object itself is level 1).
inline constexpr size_t kMaxBridgeText = 1024 * 1024;
inline constexpr size_t kMaxBridgeDepth = 64;
inline constexpr const char* kBridgeTextTooLarge = "bridge call larger than 1 MiB of JSON text";
inline constexpr const char* kBridgeTooDeep = "bridge arguments nested deeper than 64 levels";

// Reads the relay's message, refusing one over the bounds before any JSON value is built; the
// error is the bridge's own rejection text.
Result<BridgeCall> parse_bridge_call(std::string_view text);

// The relay's answer: {"value": reply} or {"error": error text}. Not called for a None reply.
std::string bridge_answer(const CommandReply& reply);

// The reply as the desktop forwards it: the answer encoded now, or, for a reply that comes
// later, work whose answer arrives encoded; a throw while that work starts fails the call with
// the exception's text.
BridgeReply encode_reply(CommandReply reply);

// The bridge's own rejection texts.
std::string command_not_found(std::string_view name);
std::string command_not_allowed(std::string_view name);
inline constexpr const char* kWindowDragNotAllowed = "window drag not allowed on this page";

// Runs one call: an unknown name, a refused caller or bad arguments are rejected by the bridge
// before any handler runs; otherwise the handler's reply, unchanged.
CommandReply dispatch(App& app, const Caller& caller, std::string_view name, const nlohmann::json& args);

// Starts a drag of the caller's window when a capability grants it; refused, nothing happens.
Status start_window_drag(App& app, const Caller& caller);

// Runs one relay message: a window drag request (null on success) or a command call.
CommandReply run_bridge_call(App& app, const Caller& caller, const BridgeCall& call);

}  // namespace vo
