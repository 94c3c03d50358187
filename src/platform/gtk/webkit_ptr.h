#pragma once
// Owners for WebKit's references that are not GObjects (its GObjects take GObjectPtr).
#include <webkit2/webkit2.h>

#include "platform/gtk/gobject_ptr.h"

namespace vo::gtk {

using UserScriptPtr = GOwned<WebKitUserScript, webkit_user_script_unref>;
using ScriptReplyPtr = GOwned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// A new reference to a reply the web view hands a signal handler for the length of the call.
inline ScriptReplyPtr ref_reply(WebKitScriptMessageReply* reply) {
    return ScriptReplyPtr(webkit_script_message_reply_ref(reply));
}

}  // namespace vo::gtk
