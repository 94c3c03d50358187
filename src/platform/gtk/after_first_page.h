#pragma once
// Work that nothing waits for, kept out of the way of the window's first page: WebKit starts its
// network and web processes then, and on a small machine every process started beside them
// delays the page the user is waiting for.
#include <webkit2/webkit2.h>

#include <functional>

namespace vo::gtk {

// Runs fn once on the UI thread: when the view has finished loading its first page from the
// network (the center), or after fallback_seconds when no such page comes (offline, or the view
// is gone), whichever is first.
void run_after_first_page(WebKitWebView* view, unsigned fallback_seconds, std::function<void()> fn);

}  // namespace vo::gtk
