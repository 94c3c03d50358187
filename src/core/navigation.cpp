/*
 * Turns an address into a Verdict. parse_address splits it, then scheme, host and port are checked
 * against the NavigationRules that navigation_rules builds from the configuration. A refused
 * mailto, http or https address may be handed to the system instead.
 */
#include "core/navigation.h"

#include "core/address.h"
#include "core/domains.h"
#include "core/pages.h"
#include "core/shell_config.h"

namespace vo {
namespace {

bool goes_to_system(const Address& a) { return a.scheme == "mailto" || a.scheme == "http" || a.scheme == "https"; }

}  // namespace

// page_http_host is left empty, so with these rules the http-host check in decide_navigation
// allows nothing.
NavigationRules navigation_rules(const ShellConfig& config) { return {kPageScheme, std::nullopt, config.domain}; }

Verdict decide_navigation(const NavigationRules& rules, std::string_view address, bool user_gesture) {
    auto a = parse_address(address);
    // An address that does not parse is refused and never opened.
    if (!a) return Verdict::Refuse;
    if (a->scheme == rules.page_scheme || a->scheme == "blob" || a->scheme == "about" || a->scheme == "data")
        return Verdict::Allow;
    bool web = a->scheme == "http" || a->scheme == "https";
    if (web && rules.page_http_host && a->host == *rules.page_http_host) return Verdict::Allow;
    // Another port is another origin, with no capability: no page of the product's own there.
    bool default_port = a->port.empty() || a->port == "443";
    // An https address on the domain with port 8443 is not shown; with a gesture the system opens
    // it instead.
    if (a->scheme == "https" && default_port && host_on_domain(a->host, rules.domain)) return Verdict::Allow;
    return goes_to_system(*a) && user_gesture ? Verdict::RefuseAndOpen : Verdict::Refuse;
}

Verdict decide_new_window(std::string_view address) {
    auto a = parse_address(address);
    return a && goes_to_system(*a) ? Verdict::RefuseAndOpen : Verdict::Refuse;
}

}  // namespace vo
