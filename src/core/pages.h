#pragma once
// The local page origin: where the three compiled-in pages are served, and how a requested
// path is matched to one of them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vo {

// URI scheme and origin of the compiled-in pages.
inline constexpr const char* kPageScheme = "vo";
inline constexpr const char* kPageOrigin = "vo://localhost";
// First page of the main window.
inline constexpr const char* kStartupPage = "vo://localhost/khoi-dong.html";
// The page of the update window.
inline constexpr const char* kUpdatePage = "vo://localhost/cap-nhat.html";

// The page name served for a request path: the path itself, then with ".html", then
// "/index.html" under it, then "index.html". Nothing for a path that tries to leave the
// page folder, or when even index.html is missing.
std::optional<std::string> resolve_page(std::string_view request_path,
                                        const std::function<bool(const std::string&)>& exists);

// Content type for a page name by its extension.
std::string page_mime_type(std::string_view name);

}  // namespace vo
