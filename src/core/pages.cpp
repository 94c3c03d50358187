/*
 * Maps a request path to the name of a compiled-in page by trying candidates against a
 * caller-supplied existence test, and picks a content type from the file extension.
 */
#include "core/pages.h"

#include <vector>

namespace vo {

std::optional<std::string> resolve_page(std::string_view request_path,
                                        const std::function<bool(const std::string&)>& exists) {
    std::string p(request_path);
    while (!p.empty() && p.front() == '/') p.erase(0, 1);
    while (!p.empty() && p.back() == '/') p.pop_back();
    // No dot segments: the folder of pages is all that may be served.
    size_t start = 0;
    // Walks each slash-separated segment; `<=` lets the last segment, or an empty path, be checked
    // too. Any "." or ".." segment empties the path, so only index.html is then tried.
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        std::string_view seg(p.data() + start, end - start);
        if (seg == "." || seg == "..") {
            p.clear();
            break;
        }
        start = end + 1;
    }
    std::vector<std::string> candidates;
    if (!p.empty()) {
        candidates.push_back(p);
        candidates.push_back(p + ".html");
        candidates.push_back(p + "/index.html");
    }
    // index.html is always the last candidate. For example, "guide/" tries guide, guide.html,
    // guide/index.html, then index.html.
    candidates.push_back("index.html");
    for (const auto& c : candidates)
        if (exists(c)) return c;
    return std::nullopt;
}

std::string page_mime_type(std::string_view name) {
    auto ends = [&](std::string_view ext) {
        return name.size() >= ext.size() && name.substr(name.size() - ext.size()) == ext;
    };
    // Matching is by suffix and case-sensitive, so "A.HTML" gets application/octet-stream.
    if (ends(".html")) return "text/html";
    if (ends(".js")) return "text/javascript";
    if (ends(".css")) return "text/css";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".png")) return "image/png";
    if (ends(".json")) return "application/json";
    return "application/octet-stream";
}

}  // namespace vo
