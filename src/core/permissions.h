#pragma once
// Who is calling, from facts a page cannot forge, and what it may do.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/capabilities.h"

namespace vo {

// The facts a call is judged on. None of them comes from the page's own scripts.
struct Caller {
    std::string window;        // label of the window the call came from
    std::string view_uri;      // the web view's current address
    std::string relay_origin;  // the document origin as the relay reads it in its own script world
};

// The origin a call is judged as: the web view's origin when the relay reports the same one;
// nothing when they disagree (the view is on its way to another document) or there is none.
std::optional<std::string> caller_origin(const Caller& caller);

// True when some capability grants this permission (a command name or a core permission) to
// the caller.
bool is_granted(const std::vector<Capability>& capabilities, const Caller& caller, std::string_view permission);

// True when the page now shown in a window may hear the shell's events: some capability grants
// it the default core permissions. Only the web view's address is known here.
bool may_hear_events(const std::vector<Capability>& capabilities, std::string_view window, std::string_view view_uri);

}  // namespace vo
