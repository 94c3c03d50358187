/*
 * Checks resolve_page, which turns a request path into a page name through an existence callback.
 * An exact name wins over name.html (so /a gives a), then name.html, then a folder's index.html.
 * An unknown path, or any path with .., falls back to index.html.
 */
#include "core/pages.h"

#include <set>

#include <gtest/gtest.h>

namespace vo {
namespace {

TEST(LocalPages, PathResolutionOrder) {
    const std::set<std::string> pages{"khoi-dong.html", "cap-nhat.html", "index.html", "docs/index.html", "a", "a.html"};
    auto exists = [&](const std::string& n) { return pages.count(n) > 0; };
    struct Case {
        const char* path;
        const char* page;
    };
    for (Case c : {Case{"/", "index.html"}, Case{"", "index.html"}, Case{"/khoi-dong.html", "khoi-dong.html"},
                   Case{"/khoi-dong", "khoi-dong.html"}, Case{"/a", "a"}, Case{"/docs", "docs/index.html"},
                   Case{"/docs/", "docs/index.html"}, Case{"/khong-co.html", "index.html"},
                   Case{"/../etc/passwd", "index.html"}, Case{"/x/../khoi-dong.html", "index.html"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(resolve_page(c.path, exists), std::optional<std::string>(c.page));
    }
    // With no page at all, even the index.html fallback fails and the result is empty.
    EXPECT_FALSE(resolve_page("/x", [](const std::string&) { return false; }));
}

}  // namespace
}  // namespace vo
