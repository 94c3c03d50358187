#include "platform/gtk/load_failures.h"

#include <string>

#include "core/barrier.h"
#include "core/domains.h"
#include "core/pages.h"
#include "core/shell_config.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/page_scheme.h"
#include "platform/gtk/web_context.h"

namespace vo::gtk {
namespace {

bool is_local(const char* uri) {
    return uri && g_str_has_prefix(uri, (std::string(kPageScheme) + ":").c_str());
}

void recover(WebKitWebView* view, const char* failing_uri) {
    if (is_local(failing_uri))
        show_offline_notice(view);
    else
        webkit_web_view_load_uri(view, kStartupPage);
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer) {
    // A cancelled load, or a navigation that became a download or was refused by policy, is
    // not a failure of the page.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT) ||
        g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION))
        return TRUE;
    // Standard error only: the shell log's lines are fixed, but a terminal should see why the
    // window went back to the startup page.
    g_printerr("morvessin: %s failed to load (%s)\n", failing_uri ? failing_uri : "?", error ? error->message : "?");
    barrier("load-failed", [&] { recover(view, failing_uri); });
    return TRUE;
}

void on_tls_failure(WebKitWebView* view, gchar* failing_uri, GTlsCertificate* cert, const ShellConfig& config) {
    // A development build trusts its own certificate on every host of its domain, including
    // hosts it learns of only when the center sends the window there.
    if (config.dev_build && cert) {
        GUriPtr uri(g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr));
        std::string h = uri && g_uri_get_host(uri.get()) ? g_uri_get_host(uri.get()) : "";
        GErrorPtr e;
        GObjectPtr<GTlsCertificate> dev(g_tls_certificate_new_from_pem(config.dev_cert_pem.c_str(), -1, e.out()));
        if (dev && g_tls_certificate_is_same(dev.get(), cert) && host_on_domain(h, config.domain)) {
            trust_dev_host(webkit_web_view_get_context(view), config, h);
            webkit_web_view_load_uri(view, failing_uri);
            return;
        }
    }
    g_printerr("morvessin: %s failed to load (certificate not trusted)\n", failing_uri ? failing_uri : "?");
    recover(view, failing_uri);
}

gboolean on_tls_failed(WebKitWebView* view, gchar* failing_uri, GTlsCertificate* cert, GTlsCertificateFlags,
                       gpointer config) {
    barrier("load-failed-with-tls-errors",
            [&] { on_tls_failure(view, failing_uri, cert, *static_cast<const ShellConfig*>(config)); });
    return TRUE;
}

}  // namespace

void show_offline_notice(WebKitWebView* view) {
    GBytesPtr page = lookup_page("index.html");
    if (!page) return;
    std::string html(static_cast<const char*>(g_bytes_get_data(page.get(), nullptr)), g_bytes_get_size(page.get()));
    webkit_web_view_load_alternate_html(view, html.c_str(), (std::string(kPageOrigin) + "/index.html").c_str(),
                                        nullptr);
}

void attach_load_failure_handling(WebKitWebView* view, const ShellConfig& config) {
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed),
                     const_cast<ShellConfig*>(&config));
}

}  // namespace vo::gtk
