#pragma once
// Keeps, per web view, the address of the document it has committed: what a page's calls and
// the shell's events are judged on, rather than the view's address, which runs ahead during a
// load.
#include <webkit2/webkit2.h>

#include <string>

namespace vo::gtk {

// Starts following the view's loads; call before its first load.
void track_committed_address(WebKitWebView* view);

// The committed document's address; empty before the first commit or for an untracked view.
std::string committed_address(WebKitWebView* view);

}  // namespace vo::gtk
