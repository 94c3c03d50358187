#pragma once
// Who is calling, from facts a page cannot forge, and what it may do.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/capabilities.h"

namespace vo {

// The address of the document a web view shows, as far as permissions go. The web view's own
// address moves to the next document when a load starts and again at each redirect, while the
// old document still runs, calls and hears events; only the commit of the new document makes
// its address the one a page is judged on.
class CommittedAddress {
public:
    enum class Stage { Started, Redirected, Committed, Finished };
    // A load event of the view, with the view's address at that moment.
    void on_load(Stage stage, std::string_view view_uri);
    // The committed document's address; empty before the first commit.
    const std::string& uri() const { return uri_; }

private:
    std::string uri_;
};

// The facts a call is judged on. None of them comes from the page's own scripts.
struct Caller {
    std::string window;        // label of the window the call came from
    std::string view_uri;      // address of the document the view has committed
    std::string relay_origin;  // the document origin as the relay reads it in its own script world
};

// The origin a call is judged as: the web view's origin when the relay reports the same one;
// nothing when they disagree (the view is on its way to another document) or there is none.
std::optional<std::string> caller_origin(const Caller& caller);

// True when some capability grants this permission (a command name or a core permission) to
// the caller.
bool is_granted(const std::vector<Capability>& capabilities, const Caller& caller, std::string_view permission);

// True when the page now shown in a window may hear the shell's events: some capability grants
// it the default core permissions. Only the committed document's address is known here.
bool may_hear_events(const std::vector<Capability>& capabilities, std::string_view window, std::string_view view_uri);

}  // namespace vo
