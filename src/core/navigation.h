#pragma once
// What the main window may show, and what it hands to the system instead.
#include <optional>
#include <string>
#include <string_view>

namespace vo {

struct ShellConfig;

// The facts the decisions depend on.
struct NavigationRules {
    std::string page_scheme;                     // scheme of the compiled-in pages
    std::optional<std::string> page_http_host;   // host serving them over http(s), where a platform does
    std::string domain;                          // the product's domain
};

// The rules of this build: the compiled-in pages are served on their own scheme only.
NavigationRules navigation_rules(const ShellConfig& config);

// What becomes of an address.
enum class Verdict {
    Allow,          // shown in the window
    Refuse,         // not shown, nothing else happens
    RefuseAndOpen,  // not shown, handed to the system's handler for its scheme
};

// A navigation of the main window. The window shows the shell's own pages (and blob, about and
// data documents) and https pages on the product's domain, on the default port only. A refused mailto, http or https
// address goes to the system only when the user asked for it (a click): the web view does not
// say which frame a navigation is for, and a page must not be able to open the system browser
// by itself, say with an iframe.
Verdict decide_navigation(const NavigationRules& rules, std::string_view address, bool user_gesture);

// A request for a new window: never granted; mailto, http and https addresses go to the system,
// whatever their host.
Verdict decide_new_window(std::string_view address);

}  // namespace vo
