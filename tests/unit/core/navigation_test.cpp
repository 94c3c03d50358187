/*
 * Tests address parsing and the navigation rules for the app's pages. parse_address and origin_of
 * split an address into a lowercased scheme and host, plus an origin that leaves out the default
 * port. decide_navigation judges each address twice: once as a user's click, once as a page's own
 * navigation. decide_new_window judges requests to open a new window.
 */
#include "core/navigation.h"

#include <gtest/gtest.h>

#include "core/address.h"

namespace vo {
namespace {

// Local page scheme vo and site morvessin.test, with no http page host. The HTTP-host test copies
// this and sets one.
const NavigationRules kRules{"vo", std::nullopt, "morvessin.test"};

TEST(Address, PartsAndOrigins) {
    struct Case {
        const char* address;
        const char* scheme;
        const char* host;
        const char* origin;  // nullptr: none
    };
    // The host comes after the last @ before the path, so user info can't pose as the host. A
    // backslash ends the host part like a slash, so evil.com\@app… has host evil.com. Origins drop
    // the default port (443 for https, 80 for http) and keep any other port. Addresses without a
    // host have no origin.
    const Case cases[] = {
        {"https://App.Morvessin.TEST/x?y#z", "https", "app.morvessin.test", "https://app.morvessin.test"},
        {"HTTPS://app.morvessin.test:443/", "https", "app.morvessin.test", "https://app.morvessin.test"},
        {"https://app.morvessin.test:8443", "https", "app.morvessin.test", "https://app.morvessin.test:8443"},
        {"http://localhost:80/a", "http", "localhost", "http://localhost"},
        {"https://evil.com@app.morvessin.test/", "https", "app.morvessin.test", "https://app.morvessin.test"},
        {"https://app.morvessin.test@evil.com/", "https", "evil.com", "https://evil.com"},
        {"https://evil.com\\@app.morvessin.test/", "https", "evil.com", "https://evil.com"},
        {"vo://localhost/khoi-dong.html", "vo", "localhost", "vo://localhost"},
        {"https://[::1]:8080/", "https", "[::1]", "https://[::1]:8080"},
        {"mailto:a@morvessin.test", "mailto", "", nullptr},
        {"about:blank", "about", "", nullptr},
        {"file:///etc/passwd", "file", "", nullptr},
        {"blob:https://app.morvessin.test/1234", "blob", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto a = parse_address(c.address);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->scheme, c.scheme);
        EXPECT_EQ(a->host, c.host);
        EXPECT_EQ(origin_of(c.address), c.origin ? std::optional<std::string>(c.origin) : std::nullopt);
    }
    // No origin for empty text, a missing or empty scheme, a scheme starting with a digit, or a
    // non-numeric port.
    for (const char* bad : {"", "no scheme", "1http://x", "://x", "https://x:8a/"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(origin_of(bad));
    }
}

TEST(Navigation, Table) {
    using V = Verdict;
    struct Case {
        const char* address;
        Verdict clicked;   // verdict for a navigation the user asked for
        Verdict by_page;   // and for one a page started by itself (a script, an iframe)
    };
    // Allowed: vo in any case, blob, about and data addresses, and https to morvessin.test or its
    // subdomains on the default port. The port must be written as 443 or left out; :0443 is
    // refused. Other http(s) and mailto addresses are opened by the system only when clicked.
    // Other schemes are refused either way.
    const Case cases[] = {
        {"vo://localhost/khoi-dong.html", V::Allow, V::Allow},
        {"VO://localhost/index.html", V::Allow, V::Allow},
        {"blob:https://app.morvessin.test/1", V::Allow, V::Allow},
        {"about:blank", V::Allow, V::Allow},
        {"about:srcdoc", V::Allow, V::Allow},
        {"data:text/html,x", V::Allow, V::Allow},
        {"https://morvessin.test/", V::Allow, V::Allow},
        {"https://app.morvessin.test/", V::Allow, V::Allow},
        {"https://a.b.c.morvessin.test/x", V::Allow, V::Allow},
        {"https://APP.Morvessin.test/", V::Allow, V::Allow},
        {"https://app.morvessin.test:443/", V::Allow, V::Allow},
        // Another port is another origin, which holds no capability: never the top page.
        {"https://app.morvessin.test:8443/", V::RefuseAndOpen, V::Refuse},
        {"https://a.b.morvessin.test:444/x", V::RefuseAndOpen, V::Refuse},
        {"https://morvessin.test:1/", V::RefuseAndOpen, V::Refuse},
        {"https://app.morvessin.test:0443/", V::RefuseAndOpen, V::Refuse},
        {"http://app.morvessin.test/", V::RefuseAndOpen, V::Refuse},
        {"http://morvessin.test/", V::RefuseAndOpen, V::Refuse},
        {"https://example.com/", V::RefuseAndOpen, V::Refuse},
        {"https://evilmorvessin.test/", V::RefuseAndOpen, V::Refuse},
        {"https://morvessin.test.evil.com/", V::RefuseAndOpen, V::Refuse},
        {"https://app.morvessin.test@evil.com/", V::RefuseAndOpen, V::Refuse},
        {"mailto:ho-tro@morvessin.test", V::RefuseAndOpen, V::Refuse},
        // Local pages are served on their own scheme only: no http host stands for them.
        {"http://localhost/khoi-dong.html", V::RefuseAndOpen, V::Refuse},
        {"https://localhost/", V::RefuseAndOpen, V::Refuse},
        {"tel:+84123", V::Refuse, V::Refuse},
        {"file:///etc/passwd", V::Refuse, V::Refuse},
        {"javascript:alert(1)", V::Refuse, V::Refuse},
        {"ftp://morvessin.test/", V::Refuse, V::Refuse},
        {"wss://app.morvessin.test/", V::Refuse, V::Refuse},
        {"not an address", V::Refuse, V::Refuse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(decide_navigation(kRules, c.address, true), c.clicked);
        EXPECT_EQ(decide_navigation(kRules, c.address, false), c.by_page);
    }
}

TEST(Navigation, PlatformThatServesPagesOverHttpAllowsThatHostOnly) {
    NavigationRules rules = kRules;
    rules.page_http_host = "vo.localhost";
    // With page_http_host set, that host is allowed over both http and https, while plain
    // localhost is still refused.
    EXPECT_EQ(decide_navigation(rules, "http://vo.localhost/index.html", false), Verdict::Allow);
    EXPECT_EQ(decide_navigation(rules, "https://vo.localhost/", false), Verdict::Allow);
    EXPECT_EQ(decide_navigation(rules, "http://localhost/", true), Verdict::RefuseAndOpen);
}

TEST(NewWindow, NeverCreatedWebAndMailAddressesGoToTheSystem) {
    struct Case {
        const char* address;
        Verdict verdict;
    };
    // No new window is ever created: http(s) and mailto go to the system, and local, about, tel
    // and empty addresses are just refused.
    for (Case c : {Case{"https://app.morvessin.test/x", Verdict::RefuseAndOpen},
                   Case{"https://example.com/", Verdict::RefuseAndOpen},
                   Case{"http://a.morvessin.test/", Verdict::RefuseAndOpen},
                   Case{"mailto:a@b.c", Verdict::RefuseAndOpen}, Case{"vo://localhost/index.html", Verdict::Refuse},
                   Case{"about:blank", Verdict::Refuse}, Case{"tel:1", Verdict::Refuse}, Case{"", Verdict::Refuse}}) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(decide_new_window(c.address), c.verdict);
    }
}

}  // namespace
}  // namespace vo
