#include "core/address.h"

#include "core/text.h"

namespace vo {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<Address> parse_address(std::string_view text) {
    size_t colon = text.find(':');
    // The scheme must be non-empty and start with a letter: "1x:y" and ":y" both yield nothing.
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) return std::nullopt;
    for (size_t i = 1; i < colon; ++i) {
        char c = text[i];
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    Address a;
    a.scheme = ascii_lower(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    // Without "//", as in "mailto:a@b", the result has a scheme only and no authority.
    if (rest.substr(0, 2) != "//") return a;
    a.has_authority = true;
    rest.remove_prefix(2);
    // A backslash ends the authority in http and https addresses, as it does for the parser.
    bool special = a.scheme == "http" || a.scheme == "https";
    size_t end = 0;
    while (end < rest.size() && rest[end] != '/' && rest[end] != '?' && rest[end] != '#' &&
           !(special && rest[end] == '\\'))
        ++end;
    std::string_view authority = rest.substr(0, end);
    // rfind keeps what follows the last '@', so "u:p@h:8" leaves "h:8".
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority, port;
    // A bracketed IPv6 host keeps its brackets, and only ':' may follow the ']'.
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else if (size_t c = authority.find(':'); c != std::string_view::npos) {
        host = authority.substr(0, c);
        port = authority.substr(c + 1);
    }
    // An empty port, as in "h:", passes and stays empty.
    for (char c : port)
        if (!is_digit(c)) return std::nullopt;
    a.host = ascii_lower(host);
    a.port = std::string(port);
    return a;
}

std::optional<std::string> origin_of(std::string_view address) {
    auto a = parse_address(address);
    if (!a || !a->has_authority || a->host.empty()) return std::nullopt;
    std::string origin = a->scheme + "://" + a->host;
    bool default_port = (a->scheme == "https" && a->port == "443") || (a->scheme == "http" && a->port == "80");
    if (!a->port.empty() && !default_port) origin += ":" + a->port;
    return origin;
}

}  // namespace vo
