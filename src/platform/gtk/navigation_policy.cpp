#include "platform/gtk/navigation_policy.h"

#include "core/address.h"
#include "core/app.h"
#include "core/navigation.h"
#include "platform/gtk/gtk_shell.h"

namespace vo::gtk {
namespace {

void carry_out(GtkShell& shell, WebKitPolicyDecision* decision, Verdict verdict, const char* uri) {
    if (verdict == Verdict::Allow) {
        // A development build trusts its certificate on the host before the page gets there.
        if (auto a = parse_address(uri)) shell.trust_dev_host(a->host);
        webkit_policy_decision_use(decision);
        return;
    }
    if (verdict == Verdict::RefuseAndOpen) shell.open_external(uri);
    webkit_policy_decision_ignore(decision);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer shell_ptr) {
    auto* shell = static_cast<GtkShell*>(shell_ptr);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;  // responses: the web view's own choice (show, or download an attachment)
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri) uri = "";
    Verdict verdict = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                          ? decide_new_window(uri)
                          : decide_navigation(navigation_rules(shell->app().config), uri,
                                              webkit_navigation_action_is_user_gesture(action));
    carry_out(*shell, decision, verdict, uri);
    return TRUE;
}

// window.open and links with a target reach here only if a policy let them through: never.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void attach_navigation_policy(GtkShell& shell, WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace vo::gtk
