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
// (the web view's defaults where one cannot be named); its pages run in WebKit's sandbox when
// sandbox is set.
WebKitWebContext* create_web_context(const ShellConfig& config, const std::optional<std::filesystem::path>& data,
                                     const std::optional<std::filesystem::path>& cache, bool sandbox);

// In a development build, trusts the development certificate for a host on the product's
// domain. Does nothing in a release build or for any other host.
void trust_dev_host(WebKitWebContext* context, const ShellConfig& config, const std::string& host);

}  // namespace vo::gtk
