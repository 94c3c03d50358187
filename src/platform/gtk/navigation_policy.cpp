#include "platform/gtk/navigation_policy.h"

#include <utility>

#include "app/desktop_events.h"
#include "core/address.h"
#include "core/barrier.h"
#include "core/navigation.h"
#include "platform/gtk/gobject_ptr.h"

namespace vo::gtk {
namespace {

// Who decides, and who carries a refused address to the system's handler.
struct Policy {
    DesktopEvents* events;
    NavigationHandoff handoff;
};

constexpr const char* kPolicyKey = "vo-navigation-policy";

void carry_out(const NavigationHandoff& handoff, WebKitPolicyDecision* decision, Verdict verdict, const char* uri) {
    if (verdict == Verdict::Allow) {
        // A development build trusts its certificate on the host before the page gets there.
        if (auto a = parse_address(uri)) handoff.trust_dev_host(a->host);
        webkit_policy_decision_use(decision);
        return;
    }
    if (verdict == Verdict::RefuseAndOpen) handoff.open_external(uri);
    webkit_policy_decision_ignore(decision);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto* policy = static_cast<Policy*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;  // responses: the web view's own choice (show, or download an attachment)
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri) uri = "";
    // A decision that could not be made is a refusal.
    Verdict verdict = barrier(
        "decide-policy",
        [&] {
            return type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                       ? policy->events->new_window_requested(uri)
                       : policy->events->navigation_requested(uri, webkit_navigation_action_is_user_gesture(action));
        },
        [](const std::string&) { return Verdict::Refuse; });
    barrier(
        "decide-policy", [&] { carry_out(policy->handoff, decision, verdict, uri); },
        [&](const std::string&) { webkit_policy_decision_ignore(decision); });
    return TRUE;
}

// Links with a target were refused above and never get here; window.open comes straight here
// without a new-window decision (and only with the user's gesture: the web view blocks pop-ups
// a page opens by itself). Its address gets the same treatment, and no window is made.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* policy = static_cast<Policy*>(data);
    barrier("create", [&] {
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri && policy->events->new_window_requested(uri) == Verdict::RefuseAndOpen)
            policy->handoff.open_external(uri);
    });
    return nullptr;
}

}  // namespace

void attach_navigation_policy(DesktopEvents& events, NavigationHandoff handoff, WebKitWebView* view) {
    auto policy = hand_to_glib<Policy>(&events, std::move(handoff));
    // The view owns it: both handlers go with the view, and so does this.
    g_object_set_data_full(G_OBJECT(view), kPolicyKey, policy.data, policy.destroy);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), policy.data);
    g_signal_connect(view, "create", G_CALLBACK(on_create), policy.data);
}

}  // namespace vo::gtk
