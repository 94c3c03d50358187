#include "platform/gtk/page_scheme.h"

#include <string>

#include "core/barrier.h"
#include "core/pages.h"
#include "platform/gtk/gobject_ptr.h"

namespace vo::gtk {
namespace {

constexpr const char* kResourcePrefix = "/io/morvessin/app/giao-dien/";

void finish_not_found(WebKitURISchemeRequest* request, const char* message) {
    GErrorPtr e(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
    webkit_uri_scheme_request_finish_error(request, e.get());
}

void serve_page(WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto name = resolve_page(path ? path : "", [](const std::string& n) { return page_exists(n.c_str()); });
    GBytesPtr bytes = name ? lookup_page(name->c_str()) : GBytesPtr();
    if (!bytes) return finish_not_found(request, "no such page");
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_content_type(response.get(), (page_mime_type(*name) + "; charset=utf-8").c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    // A request that ends in a throw still ends: as a failed load, which the window recovers from.
    barrier("page request", [&] { serve_page(request); },
            [&](const std::string& text) { finish_not_found(request, text.c_str()); });
}

}  // namespace

// The pages are stored uncompressed: a lookup hands out the executable's own read-only bytes,
// with nothing to inflate or copy on the way to the view.
GBytesPtr lookup_page(const char* name) {
    std::string path = std::string(kResourcePrefix) + name;
    return GBytesPtr(g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
}

bool page_exists(const char* name) {
    std::string path = std::string(kResourcePrefix) + name;
    return g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr);
}

void register_page_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kPageScheme, serve, nullptr, nullptr);
    WebKitSecurityManager* sm = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(sm, kPageScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, kPageScheme);
}

}  // namespace vo::gtk
