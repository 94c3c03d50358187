// Addresses, origins and the product's domain list. The input is one address, then (after
// newlines) the backup origins the center might hand out.
#include <vector>

#include "core/address.h"
#include "core/domains.h"
#include "core/settings.h"
#include "fuzz_check.h"

// The input is split at its first newline: the first part is the address under test and the rest
// is read as offered backup origins.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vo;
    constexpr std::string_view domain = "morvessin.test";
    constexpr std::string_view default_origin = "https://app.morvessin.test";
    std::string_view text = vo_fuzz::text_of(data, size);
    auto [first, rest] = vo_fuzz::split_once(text, "\n");

    if (auto a = parse_address(first)) {
        vo_fuzz::require(!a->scheme.empty(), "an address without a scheme");
        // An address without an authority part must not report a host.
        if (!a->has_authority) vo_fuzz::require(a->host.empty(), "a host without an authority");
    }
    // Taking the origin of an origin must give the same text back.
    if (auto origin = origin_of(first)) {
        // An origin is its own origin.
        auto again = origin_of(*origin);
        vo_fuzz::require(again && *again == *origin, "an origin's origin differs");
    }
    (void)host_on_domain(first, domain);

    std::vector<std::string> offered;
    std::string_view lines = rest;
    // At most 16 lines are taken, so the cost of one input stays bounded. Any further lines are
    // ignored.
    while (!lines.empty() && offered.size() < 16) {
        auto [line, after] = vo_fuzz::split_once(lines, "\n");
        offered.emplace_back(line);
        lines = after;
    }
    auto kept = backup_origins_to_keep(offered, default_origin, domain);
    // However many origins are offered, at most five survive, and each must pass
    // is_allowed_origin.
    vo_fuzz::require(kept.size() <= 5, "more than five backup origins kept");
    for (const auto& o : kept) vo_fuzz::require(is_allowed_origin(o, default_origin, domain), "a kept origin is not allowed");

    ShellSettings settings;
    settings.center = std::string(first);
    settings.backup_domains = offered;
    // Even with a garbage center the candidate list must not be empty. It must hold only allowed
    // origins, with no entry appearing twice; each pair is compared.
    auto candidates = candidate_origins(settings, default_origin, domain);
    vo_fuzz::require(!candidates.empty(), "no candidate origin");
    for (size_t i = 0; i < candidates.size(); ++i) {
        vo_fuzz::require(is_allowed_origin(candidates[i], default_origin, domain), "a candidate is not allowed");
        for (size_t j = 0; j < i; ++j) vo_fuzz::require(candidates[i] != candidates[j], "a candidate listed twice");
    }
    return 0;
}
