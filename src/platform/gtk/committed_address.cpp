/*
 * Keeps one CommittedAddress per web view as object data, deleted with the view through its
 * destroy notify. Every load-changed stage is fed to it along with the view's current address, and
 * committed_address reads its uri() back.
 */
#include "platform/gtk/committed_address.h"

#include "core/permissions.h"
#include "platform/gtk/gobject_ptr.h"

namespace vo::gtk {
namespace {

constexpr const char* kKey = "vo-committed-address";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    using Stage = CommittedAddress::Stage;
    // Every event other than started, redirected or committed, that is finished, maps to Finished.
    Stage stage = event == WEBKIT_LOAD_STARTED      ? Stage::Started
                  : event == WEBKIT_LOAD_REDIRECTED ? Stage::Redirected
                  : event == WEBKIT_LOAD_COMMITTED  ? Stage::Committed
                                                    : Stage::Finished;
    const char* uri = webkit_web_view_get_uri(view);
    static_cast<CommittedAddress*>(data)->on_load(stage, uri ? uri : "");
}

}  // namespace

void track_committed_address(WebKitWebView* view) {
    // A view that is already tracked returns here, so it keeps one object and one load-changed
    // handler, and no stage is fed twice.
    if (g_object_get_data(G_OBJECT(view), kKey)) return;
    auto address = hand_to_glib<CommittedAddress>();
    g_object_set_data_full(G_OBJECT(view), kKey, address.data, address.destroy);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), address.data);
}

std::string committed_address(WebKitWebView* view) {
    auto* address = view ? static_cast<CommittedAddress*>(g_object_get_data(G_OBJECT(view), kKey)) : nullptr;
    return address ? address->uri() : std::string();
}

}  // namespace vo::gtk
