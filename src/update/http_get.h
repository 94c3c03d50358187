#pragma once
// The updater's HTTPS client: one bounded GET, https only, with the build's certificate trust.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vo {

// Which certificates a request trusts: the system's, or in a development build the development
// certificate alone for hosts under the product's domain.
struct TlsTrust {
    bool dev_build = false;
    std::string domain;
    std::string dev_cert_pem;
};

// The head of the reply whose body follows: its status and headers (names in lower case).
struct HttpHead {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    // The first header of that name (lower case), or nothing.
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpGet {
    std::string url;
    std::string accept;                   // the Accept header
    std::chrono::milliseconds limit{0};   // the whole request, redirects included
    uint64_t max_body = 0;                // a longer body ends the request with an error
    // Each chunk of a 2xx body as it arrives, with the announced length (nothing when none).
    std::function<void(uint64_t chunk, std::optional<uint64_t> content_length)> on_chunk;
    // When set, a 2xx body goes here piece by piece instead of into the reply, in pieces of up to
    // 256 KiB gathered from what arrives (so on_chunk may hear of bytes the sink has yet to get);
    // false ends the request with an error. A request that succeeds has handed over all of it.
    std::function<bool(std::string_view piece)> sink;
    // When given and set, the request ends with an error within moments, even while the peer
    // sends nothing.
    const std::atomic<bool>* cancel = nullptr;
    // When set, hears the head of a 2xx reply before the first byte of its body reaches the sink
    // or on_chunk (and once the transfer ends, for a body with no bytes); false ends the request
    // with the error "refused the reply".
    std::function<bool(const HttpHead& head)> on_head{};
    // A transfer slower than one byte a second for this long counts as a broken link (0: only
    // the whole limit applies).
    std::chrono::seconds stall_limit{0};
    std::vector<std::string> headers{};  // more request headers, each "Name: value"
};

struct HttpReply {
    long status = 0;
    std::string body;
};

// Why a request got no reply, for a caller that tries again: only a broken or silent link is
// worth another try; a refused certificate, a bound or a cancel is not.
enum class HttpFailure { None, Link, Final };

// True when the host is the domain itself or a name under it.
bool host_under_domain(std::string_view host, std::string_view domain);

// Performs the request. A reply of any status is a value (the body is kept only for 2xx); the
// error is a failure to get one: network, TLS, time limit, size bound, a non-https address.
// With a sink, what arrived before a broken link is handed over all the same; `failure` (when
// given) says whether an error was the link's.
Result<HttpReply> http_get(const HttpGet& request, const TlsTrust& trust, HttpFailure* failure = nullptr);

}  // namespace vo
