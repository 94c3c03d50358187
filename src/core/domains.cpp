/*
 * Decides which hosts and https origins belong to the configured domain, and filters stored origin
 * lists by that test. host_on_domain is a dotted suffix match and is_plain_host a character rule;
 * is_subdomain_host joins them. is_allowed_origin applies them to what follows the scheme.
 * candidate_origins and backup_origins_to_keep run their lists through is_allowed_origin.
 */
#include "core/domains.h"

#include <algorithm>

#include "core/settings.h"
#include "core/text.h"

namespace vo {
namespace {

constexpr std::string_view kHttps = "https://";
constexpr size_t kMaxBackups = 5;

bool is_label_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

bool is_plain_host(std::string_view h) {
    if (h.empty() || h.front() == '.' || h.back() == '.') return false;
    char prev = '.';
    for (char c : h) {
        // A doubled dot, as in "a..b", means an empty label and fails.
        if (c == '.' && prev == '.') return false;
        if (c != '.' && !is_label_char(c)) return false;
        prev = c;
    }
    return true;
}

bool host_on_domain(std::string_view host, std::string_view domain) {
    if (host == domain) return true;
    // The suffix must follow a dot. With domain "example.org", "a.example.org" passes,
    // "badexample.org" fails on the 'd', and ".example.org" fails the length test.
    return host.size() > domain.size() + 1 && host.substr(host.size() - domain.size()) == domain &&
           host[host.size() - domain.size() - 1] == '.';
}

bool is_subdomain_host(std::string_view host, std::string_view domain) {
    return host != domain && host_on_domain(host, domain) && is_plain_host(host);
}

bool is_allowed_origin(std::string_view text, std::string_view default_origin, std::string_view domain) {
    std::string s = trim_unicode(text);
    // The default origin is accepted as written, port or path included, before the subdomain rule
    // applies.
    if (s == default_origin) return true;
    if (s.substr(0, kHttps.size()) != kHttps) return false;
    return is_subdomain_host(std::string_view(s).substr(kHttps.size()), domain);
}

std::vector<std::string> candidate_origins(const ShellSettings& settings, std::string_view default_origin,
                                           std::string_view domain) {
    std::vector<std::string> raw;
    // An empty center falls back to the default origin. The copy pushed on the next line is then
    // dropped as a duplicate.
    raw.push_back(settings.center.empty() ? std::string(default_origin) : trim_unicode(settings.center));
    raw.emplace_back(default_origin);
    raw.insert(raw.end(), settings.backup_domains.begin(), settings.backup_domains.end());
    std::vector<std::string> out;
    for (const auto& r : raw) {
        std::string c = trim_unicode(r);
        if (!is_allowed_origin(c, default_origin, domain)) continue;
        if (std::find(out.begin(), out.end(), c) != out.end()) continue;
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<std::string> backup_origins_to_keep(const std::vector<std::string>& offered,
                                                std::string_view default_origin, std::string_view domain) {
    std::vector<std::string> kept;
    for (const auto& o : offered) {
        // The cap counts kept entries, so rejected offers do not use up any of the five.
        if (kept.size() == kMaxBackups) break;
        std::string c = trim_unicode(o);
        if (is_allowed_origin(c, default_origin, domain)) kept.push_back(std::move(c));
    }
    return kept;
}

}  // namespace vo
