#include "platform/gtk/bridge.h"

#include <memory>
#include <vector>

#include "app/desktop_events.h"
#include "core/barrier.h"
#include "platform/gtk/bridge_scripts.h"
#include "platform/gtk/committed_address.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/webkit_ptr.h"

namespace vo::gtk {
namespace {

struct Bridge {
    DesktopEvents* events;
    WebKitWebView* view;  // weak: cleared when the view goes
    std::string label;
    // Calls that get no answer (the application is restarting) are held, never dropped, so the
    // web view does not answer them on the shell's behalf.
    std::vector<ScriptReplyPtr> unanswered;

    ~Bridge() {
        if (view) g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
    }
};

void answer(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
    GObjectPtr<JSCValue> value(jsc_value_new_string(context, text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
}

// A call whose reply comes later: answered once, when the handler's work delivers it.
struct PendingReply {
    ScriptReplyPtr reply;
    GObjectPtr<JSCContext> context;

    void settle(const std::string& text) {
        if (!reply) return;
        answer(reply.get(), context.get(), text);
        reply.reset();
    }
};

gboolean on_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* b = static_cast<Bridge*>(data);
    JSCContext* context = jsc_value_get_context(value);
    GCharPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
    // Judged on the document that committed, not on where the view is heading.
    std::string uri = committed_address(b->view);
    // The application answers its handlers' faults itself; this covers the rest of the call.
    BridgeReply r = barrier(
        "bridge call", [&] { return b->events->bridge_message(b->label, uri, text ? text.get() : ""); },
        [](const std::string&) { return BridgeReply{BridgeReply::When::Now, kBridgeCallFailed, {}}; });
    switch (r.when) {
        case BridgeReply::When::Never:
            b->unanswered.push_back(ref_reply(reply));
            return TRUE;
        case BridgeReply::When::Later: {
            auto pending = std::make_shared<PendingReply>(PendingReply{ref_reply(reply), ref_object(context)});
            barrier(
                "bridge call", [&] { r.start([pending](const std::string& late) { pending->settle(late); }); },
                [&](const std::string&) { pending->settle(kBridgeCallFailed); });
            return TRUE;
        }
        case BridgeReply::When::Now:
            break;
    }
    answer(reply, context, r.text);
    return TRUE;
}

}  // namespace

void attach_bridge(DesktopEvents& events, WebKitWebView* view, WebKitUserContentManager* content,
                   const std::string& label) {
    track_committed_address(view);
    auto bridge = hand_to_glib<Bridge>(&events, view, label, std::vector<ScriptReplyPtr>{});
    Bridge* b = bridge.data;
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&b->view));
    g_object_set_data_full(G_OBJECT(content), "vo-bridge", b, bridge.destroy);

    // The handler exists only in the isolated world: page scripts never see it.
    std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_call), b);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler, kBridgeWorld);

    // Top frame only: frames get neither the relay nor window.vo.
    UserScriptPtr relay(webkit_user_script_new_for_world(kRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld,
                                                         nullptr, nullptr));
    webkit_user_content_manager_add_script(content, relay.get());
    UserScriptPtr page(webkit_user_script_new(kPageBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, page.get());
}

}  // namespace vo::gtk
