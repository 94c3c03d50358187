#include "core/dev_trust.h"

#include <algorithm>
#include <string_view>

#include "core/domains.h"
#include "core/settings.h"
#include "core/shell_config.h"
#include "core/text.h"

namespace vo {

std::vector<std::string> dev_trusted_hosts(const ShellConfig& config, const ShellSettings& settings) {
    std::vector<std::string> hosts;
    // A release build returns the empty list before any setting is read.
    if (!config.dev_build) return hosts;
    auto add = [&](const std::string& host) {
        if (host_on_domain(host, config.domain) && std::find(hosts.begin(), hosts.end(), host) == hosts.end())
            hosts.push_back(host);
    };
    auto add_origin = [&](std::string_view origin) {
        constexpr std::string_view scheme = "https://";
        std::string o = trim_unicode(origin);
        if (o.rfind(scheme, 0) != 0) return;
        std::string host = o.substr(scheme.size());
        if (host.find_first_of("/:?#@") != std::string::npos) return;
        add(host);
    };
    add_origin(config.default_origin);
    add(config.domain);
    add_origin(settings.trung_tam);
    for (const auto& o : settings.ten_mien_du_phong) add_origin(o);
    return hosts;
}

}  // namespace vo
