#pragma once
// The web view's context: where it keeps website data and cache, the page scheme, and in a
// development build the trust in the development certificate.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vo {
struct ShellConfig;
}  // namespace vo

namespace vo::gtk {

// A new context for the shell's web views, keeping website data and cache in these folders
// (the web view's defaults where one cannot be named), for this user alone: folders 0700, files
// 0600, those an earlier version left open included. Its pages run in WebKit's sandbox when
// sandbox is set.
WebKitWebContext* create_web_context(const ShellConfig& config, const std::optional<std::filesystem::path>& data,
                                     const std::optional<std::filesystem::path>& cache, bool sandbox);

// The folder, inside the view's cache folder, that stands for the user's cache folder in the
// web processes' sandbox.
inline constexpr const char* kWebProcessCacheDir = "trang-web";

// Points this process's GLib user cache folder at `dir`, created for this user alone: WebKit
// mounts that folder read-write into its web processes' sandbox (fonts, shader and media
// caches, its bus proxies), which would otherwise be the whole of ~/.cache, every other
// program's caches with it. The environment is left as it was, so children see the user's own.
// Call before anything asks GLib for that folder; false when GLib had settled it already.
bool give_web_processes_own_cache(const std::filesystem::path& dir);

// In a development build, trusts the development certificate for a host on the product's
// domain. Does nothing in a release build or for any other host.
void trust_dev_host(WebKitWebContext* context, const ShellConfig& config, const std::string& host);

}  // namespace vo::gtk
