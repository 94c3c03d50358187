#include "platform/gtk/bridge.h"

#include <vector>

#include "core/dispatch.h"
#include "platform/gtk/bridge_scripts.h"
#include "platform/gtk/committed_address.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_shell.h"

namespace vo::gtk {
namespace {

struct Bridge {
    GtkShell* shell;
    WebKitWebView* view;  // weak: cleared when the view goes
    std::string label;
    // Calls that get no answer (the application is restarting) are held, never dropped, so the
    // web view does not answer them on the shell's behalf.
    std::vector<WebKitScriptMessageReply*> unanswered;

    ~Bridge() {
        if (view) g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
        for (auto* r : unanswered) webkit_script_message_reply_unref(r);
    }
};

void free_bridge(gpointer data) { delete static_cast<Bridge*>(data); }

gboolean on_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* b = static_cast<Bridge*>(data);
    GCharHolder text{jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr};
    auto call = parse_bridge_call(text.s ? text.s : "");
    // Judged on the document that committed, not on where the view is heading.
    std::string uri = committed_address(b->view);
    CommandReply r = call ? run_bridge_call(b->shell->app(), Caller{b->label, uri, call->origin}, *call)
                          : CommandReply::fail(call.error());
    if (r.kind == CommandReply::Kind::None) {
        b->unanswered.push_back(webkit_script_message_reply_ref(reply));
        return TRUE;
    }
    GObjectPtr<JSCValue> answer(jsc_value_new_string(jsc_value_get_context(value), bridge_answer(r).c_str()));
    webkit_script_message_reply_return_value(reply, answer.get());
    return TRUE;
}

}  // namespace

void attach_bridge(GtkShell& shell, WebKitWebView* view, WebKitUserContentManager* content, const std::string& label) {
    track_committed_address(view);
    auto* b = new Bridge{&shell, view, label, {}};
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&b->view));
    g_object_set_data_full(G_OBJECT(content), "vo-bridge", b, free_bridge);

    // The handler exists only in the isolated world: page scripts never see it.
    std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_call), b);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler, kBridgeWorld);

    // Top frame only: frames get neither the relay nor window.vo.
    WebKitUserScript* relay = webkit_user_script_new_for_world(kRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                               kBridgeWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, relay);
    webkit_user_script_unref(relay);
    WebKitUserScript* page = webkit_user_script_new(kPageBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, page);
    webkit_user_script_unref(page);
}

}  // namespace vo::gtk
