#pragma once
// The few parts of an address the shell decides on: scheme, host and port, taken apart the way
// the web view's URL parser does for the addresses it hands over (lower-cased scheme and host,
// user information dropped).
#include <optional>
#include <string>
#include <string_view>

namespace vo {

// The parts of one address.
struct Address {
    std::string scheme;          // lower-case, without the ':'
    bool has_authority = false;  // "scheme://..." rather than "mailto:..." or "about:blank"
    std::string host;            // lower-case; empty without an authority
    std::string port;            // digits as written; empty when none
};

// Takes an address apart; nothing when it has no valid scheme.
std::optional<Address> parse_address(std::string_view text);

// "scheme://host[:port]" of an address with a host, the default port of http and https left
// out; nothing for an address without a host.
std::optional<std::string> origin_of(std::string_view address);

}  // namespace vo
