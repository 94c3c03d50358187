#pragma once
// The two scripts of the command bridge.

namespace vo::gtk {

// Name of the isolated script world the relay runs in, and of its message handler there.
inline constexpr const char* kBridgeWorld = "vo-bridge";
inline constexpr const char* kBridgeHandler = "vo";

// Page world, top frame: window.vo.invoke and window.vo.listen, and window.__vo_event, which
// the shell calls to hand an event to the listeners.
extern const char* const kPageBridgeScript;

// Isolated world, top frame: carries each call to the shell with the origin it reads itself.
extern const char* const kRelayScript;

}  // namespace vo::gtk
