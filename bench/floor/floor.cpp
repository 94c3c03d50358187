// The floor the shell is measured against: one GTK3 window with one WebKitGTK view, the startup
// page served from memory under the same custom scheme, and nothing else. Whatever the shell
// costs above this program is the shell's own.
//
//   vo_floor --page FILE [--cert PEM --trust HOST ...] [--sandbox]
//
// The page is read before the window exists and served as it is (no compression); the
// certificate is trusted for the named hosts only, as a development build of the shell does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

GBytes* page_bytes = nullptr;

void serve(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (!path || std::strcmp(path, "/khoi-dong.html") != 0) {
        GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page");
        webkit_uri_scheme_request_finish_error(request, e);
        g_error_free(e);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_bytes(page_bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(page_bytes)));
    webkit_uri_scheme_response_set_content_type(response, "text/html; charset=utf-8");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
    const char* page = nullptr;
    const char* cert_path = nullptr;
    std::vector<std::string> hosts;
    bool sandbox = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--page" && i + 1 < argc) page = argv[++i];
        else if (a == "--cert" && i + 1 < argc) cert_path = argv[++i];
        else if (a == "--trust" && i + 1 < argc) hosts.emplace_back(argv[++i]);
        else if (a == "--sandbox") sandbox = true;
        else {
            std::fprintf(stderr, "usage: vo_floor --page FILE [--cert PEM --trust HOST ...] [--sandbox]\n");
            return 2;
        }
    }
    if (!page) {
        std::fprintf(stderr, "vo_floor: --page is required\n");
        return 2;
    }
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(page, &text, &length, nullptr)) {
        std::fprintf(stderr, "vo_floor: cannot read %s\n", page);
        return 1;
    }
    page_bytes = g_bytes_new_take(text, length);

    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_get_default();
    if (sandbox) webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_register_uri_scheme(context, "vo", serve, nullptr, nullptr);
    WebKitSecurityManager* sm = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(sm, "vo");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, "vo");
    if (cert_path) {
        GTlsCertificate* cert = g_tls_certificate_new_from_file(cert_path, nullptr);
        for (const auto& h : hosts)
            if (cert) webkit_web_context_allow_tls_certificate_for_host(context, cert, h.c_str());
        if (cert) g_object_unref(cert);
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Morvessin floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "vo://localhost/khoi-dong.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
