/*
 * Checks which host names a development build trusts. These are the default origin's host and the
 * domain, then the hosts of the stored https origins that lie on the domain and have no port or
 * path, each host once. A release build trusts none.
 */
#include "core/dev_trust.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "core/shell_config.h"

namespace vo {
namespace {

// A configuration with only the fields dev_trusted_hosts reads.
ShellConfig config(bool dev) {
    ShellConfig c;
    c.domain = "morvessin.localhost";
    c.default_origin = "https://app.morvessin.localhost";
    c.dev_build = dev;
    return c;
}

TEST(DevTrust, StoredOriginsOnTheDomainAreTrustedFromTheStart) {
    ShellSettings s;
    s.trung_tam = "  https://cu.morvessin.localhost ";
    s.ten_mien_du_phong = {"https://b1.morvessin.localhost", "https://app.morvessin.localhost",
                           "https://x.y.morvessin.localhost", "http://plain.morvessin.localhost",
                           "https://evil.example.com", "https://morvessin.localhost.example.com",
                           "https://port.morvessin.localhost:8443", "https://path.morvessin.localhost/a",
                           "https://b1.morvessin.localhost"};
    // The main origin is trimmed before use. The http, foreign, lookalike-suffix, port and path
    // origins are left out, and repeats of b1 and app appear once.
    EXPECT_EQ(dev_trusted_hosts(config(true), s),
              (std::vector<std::string>{"app.morvessin.localhost", "morvessin.localhost", "cu.morvessin.localhost",
                                        "b1.morvessin.localhost", "x.y.morvessin.localhost"}));
}

TEST(DevTrust, ReleaseBuildTrustsNothing) {
    ShellSettings s;
    s.trung_tam = "https://cu.morvessin.localhost";
    // A stored origin on the domain is still ignored when dev_build is false.
    EXPECT_TRUE(dev_trusted_hosts(config(false), s).empty());
}

}  // namespace
}  // namespace vo
