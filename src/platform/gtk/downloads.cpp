#include "platform/gtk/downloads.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "app/desktop_events.h"
#include "core/barrier.h"
#include "core/downloads.h"
#include "platform/gtk/gobject_ptr.h"

namespace vo::gtk {
namespace {

namespace fs = std::filesystem;

struct Downloads {
    DesktopEvents* events;
    WebKitWebView* view;  // weak: cleared when the view goes
    // Paths handed to downloads still running: their files may not exist yet, and a second
    // download must not be given the same name.
    std::set<fs::path> reserved;

    ~Downloads() {
        if (view) g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
    }
};

constexpr const char* kFailedKey = "vo-failed";
constexpr const char* kPathKey = "vo-path";

void choose_destination(WebKitDownload* download, gchar* suggested, Downloads* d) {
    std::string name = download_file_name(suggested ? suggested : "");
    fs::path folder = d->events->download_folder();
    fs::path path = free_download_path(folder, name, [d](const fs::path& p) {
        std::error_code ec;
        return d->reserved.count(p) > 0 || fs::exists(fs::symlink_status(p, ec));
    });
    d->reserved.insert(path);
    auto held_path = hand_to_glib<fs::path>(path);
    g_object_set_data_full(G_OBJECT(download), kPathKey, held_path.data, held_path.destroy);
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri ? uri.get() : path.c_str());
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    // No destination chosen, no download: the web view would otherwise pick a place itself.
    barrier(
        "decide-destination", [&] { choose_destination(download, suggested, static_cast<Downloads*>(data)); },
        [&](const std::string&) { webkit_download_cancel(download); });
    return TRUE;
}

void on_failed(WebKitDownload* download, GError*, gpointer) {
    g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
}

// The body length the response announced, when it is known and counts the bytes as received
// (no content encoding in between).
std::optional<uint64_t> declared_length(WebKitURIResponse* response) {
    if (!response) return std::nullopt;
    guint64 length = webkit_uri_response_get_content_length(response);
    if (length == 0 || length > static_cast<guint64>(G_MAXINT64)) return std::nullopt;  // unknown
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* encoding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    if (encoding && g_ascii_strcasecmp(encoding, "identity") != 0) return std::nullopt;
    return length;
}

// WebKit's network process writes downloads with the private file-creation mask it was started
// with (website data is this user's alone, see create_web_context). A download is the user's own
// file: it gets the mode the user's mask gives any new file. The mask is read by setting one,
// the private one, for the instant it takes. A link in the file's place is left alone.
void give_usual_mode(const fs::path& file) {
    const mode_t mask = ::umask(077);
    ::umask(mask);
    (void)::fchmodat(AT_FDCWD, file.c_str(), 0666 & ~mask, AT_SYMLINK_NOFOLLOW);
}

// A failed download is followed by this signal too: the outcome is what on_failed recorded.
void report_finished(WebKitDownload* download, Downloads* d) {
    if (auto* p = static_cast<fs::path*>(g_object_get_data(G_OBJECT(download), kPathKey))) d->reserved.erase(*p);
    bool ok = download_succeeded(g_object_get_data(G_OBJECT(download), kFailedKey) != nullptr,
                                 declared_length(webkit_download_get_response(download)),
                                 webkit_download_get_received_data_length(download));
    std::optional<std::string> saved;
    if (const char* dest = webkit_download_get_destination(download)) {
        GCharPtr file(g_filename_from_uri(dest, nullptr, nullptr));
        saved = file ? file.get() : dest;
    }
    if (ok && saved) give_usual_mode(*saved);
    d->events->download_finished(saved, ok);
}

void on_finished(WebKitDownload* download, gpointer data) {
    barrier("download finished", [&] { report_finished(download, static_cast<Downloads*>(data)); });
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* d = static_cast<Downloads*>(data);
    if (!d->view || webkit_download_get_web_view(download) != d->view) return;
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), d);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), d);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), d);
}

}  // namespace

void attach_downloads(DesktopEvents& events, WebKitWebContext* context, WebKitWebView* view) {
    auto downloads = hand_to_glib<Downloads>(&events, view, std::set<fs::path>{});
    Downloads* d = downloads.data;
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&d->view));
    g_signal_connect_data(context, "download-started", G_CALLBACK(on_download_started), d, downloads.destroy_closure,
                          GConnectFlags(0));
}

}  // namespace vo::gtk
