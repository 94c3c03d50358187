#pragma once
// Which hosts and origins belong to the product's domain, and the candidate and backup origin
// lists built from them.
#include <string>
#include <string_view>
#include <vector>

namespace vo {

struct ShellSettings;

// True for the domain itself or any name ending in "." + domain.
bool host_on_domain(std::string_view host, std::string_view domain);

// Labels of lower-case letters, digits and hyphens joined by single dots. Anything else after
// "https://" (a port, '?', '#', '@', '\') would let the address name another host or carry more
// than an origin, so it fails the test.
bool is_plain_host(std::string_view host);

// A plain host under the domain, the domain itself excluded: the one rule for the hosts of
// backup origins and of capability patterns, "https://*.domain" included.
bool is_subdomain_host(std::string_view host, std::string_view domain);

// The allowed-origin test: after trimming Unicode white space, the default web origin, or
// "https://" followed by a host under the domain (lower-case labels, any depth) with nothing
// after it: no port, no path, no query.
bool is_allowed_origin(std::string_view text, std::string_view default_origin, std::string_view domain);

// The origins the startup page probes, in order: the origin in use, the default web origin,
// then the backup origins; each trimmed, allowed and listed once. Never empty.
std::vector<std::string> candidate_origins(const ShellSettings& settings, std::string_view default_origin,
                                           std::string_view domain);

// The backup origins to keep from a list the center hands out: the first five allowed ones,
// trimmed, duplicates kept.
std::vector<std::string> backup_origins_to_keep(const std::vector<std::string>& offered,
                                                std::string_view default_origin, std::string_view domain);

}  // namespace vo
