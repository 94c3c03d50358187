/*
 * Decides permissions from the window label and the document origin, which counts only when the
 * web view and the relay agree on it. is_granted and may_hear_events both end in grants, which
 * needs one capability that applies to that window and origin and lists the permission.
 */
#include "core/permissions.h"

#include <algorithm>

#include "core/address.h"

namespace vo {
namespace {

bool grants(const std::vector<Capability>& capabilities, std::string_view window, std::string_view origin,
            std::string_view permission) {
    return std::any_of(capabilities.begin(), capabilities.end(), [&](const Capability& c) {
        return capability_applies(c, window, origin) &&
               std::find(c.permissions.begin(), c.permissions.end(), permission) != c.permissions.end();
    });
}

}  // namespace

void CommittedAddress::on_load(Stage stage, std::string_view view_uri) {
    // Started, Redirected and Finished leave the stored address unchanged.
    if (stage == Stage::Committed) uri_ = std::string(view_uri);
}

std::optional<std::string> caller_origin(const Caller& caller) {
    auto view = origin_of(caller.view_uri);
    // If the view address yields no origin, or the relay reports a different one, the result is
    // nothing and is_granted refuses every permission.
    if (!view || caller.relay_origin != *view) return std::nullopt;
    return view;
}

bool is_granted(const std::vector<Capability>& capabilities, const Caller& caller, std::string_view permission) {
    auto origin = caller_origin(caller);
    return origin && grants(capabilities, caller.window, *origin, permission);
}

bool may_hear_events(const std::vector<Capability>& capabilities, std::string_view window, std::string_view view_uri) {
    auto origin = origin_of(view_uri);
    return origin && grants(capabilities, window, *origin, kCoreDefault);
}

}  // namespace vo
