#pragma once
// Serves the compiled-in pages on the local page origin (vo://localhost/...).
#include <webkit2/webkit2.h>

#include "platform/gtk/gobject_ptr.h"

namespace vo::gtk {

// Registers the page scheme on the context, as a secure and CORS-enabled origin so the startup
// page may fetch() the center.
void register_page_scheme(WebKitWebContext* context);

// The bytes of a compiled-in page, or none when there is no page of that name.
GBytesPtr lookup_page(const char* name);
bool page_exists(const char* name);

}  // namespace vo::gtk
