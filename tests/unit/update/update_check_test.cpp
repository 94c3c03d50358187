// The manifest check against a real HTTPS server: which replies offer which update, the
// request it makes, the time limit and the certificate trust of development and release builds.
#include <gtest/gtest.h>

#include "update/http_get.h"
#include "update/manifest.h"
#include "update/semver.h"
#include "update_fixture.h"

namespace vo::testing {
namespace {

using nlohmann::json;

TEST(SemVer, PrecedenceFollowsSemanticVersioning) {
    // Each is lower than the next.
    const char* ordered[] = {"0.1.9",          "0.1.10",       "0.1.43",      "0.1.44-rc.1", "0.1.44",
                             "1.0.0-alpha",    "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                             "1.0.0-beta.11",  "1.0.0-rc.1",   "1.0.0",       "1.10.0",      "2.0.0"};
    // The loop stops at the second-to-last element, so `i + 1` always indexes inside the array and
    // each adjacent pair is compared once.
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        // Every pair is checked in both directions. The comparison therefore has to give opposite
        // signs, not merely a "less than" in one order.
        auto a = parse_semver(ordered[i]), b = parse_semver(ordered[i + 1]);
        // ASSERT ends the test before a failed parse could be dereferenced on the next lines.
        ASSERT_TRUE(a && b) << ordered[i] << " / " << ordered[i + 1];
        // Pairs such as 0.1.9/0.1.10 and 1.0.0-beta.2/1.0.0-beta.11 only pass if parts are
        // compared as numbers rather than as text. 1.0.0-alpha/1.0.0-alpha.1 requires a longer
        // pre-release list to rank higher when its shared fields match.
        EXPECT_LT(compare_semver(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_GT(compare_semver(*b, *a), 0) << ordered[i + 1] << " > " << ordered[i];
    }
    // Build metadata after '+' takes no part in precedence: the result is 0 even when only one
    // side has it, or when the metadata differs.
    EXPECT_EQ(compare_semver(*parse_semver("1.2.3+build.7"), *parse_semver("1.2.3")), 0);
    EXPECT_EQ(compare_semver(*parse_semver("1.2.3-rc.1+a"), *parse_semver("1.2.3-rc.1+b")), 0);
    // Each string must be rejected: two or four numeric parts, a leading zero in a number or in a
    // numeric pre-release field, an empty pre-release or build part, a prefix letter, an empty
    // field between dots, an underscore, an empty string, a non-numeric part, and a major number
    // beyond what 64 unsigned bits hold.
    for (const char* bad : {"1.0", "1.0.0.0", "01.0.0", "1.0.0-01", "1.0.0-", "1.0.0+", "v1.0.0", "1.0.0-a..b",
                            "1.0.0-a_b", "", "1.0.x", "99999999999999999999.0.0"})
        EXPECT_FALSE(parse_semver(bad)) << bad;
}

TEST(Manifest, PubDateMustBeAnRfc3339DateTime) {
    // Accepted forms include lowercase t and z, fractional seconds, a numeric offset, a space in
    // place of the T, and second 60.
    for (const char* good : {"2024-05-01T12:30:00Z", "2024-05-01t12:30:00.123z", "2024-02-29T00:00:00+07:00",
                             "2024-05-01 12:30:00-05:30", "2016-12-31T23:59:60Z"})
        EXPECT_TRUE(is_rfc3339_date_time(good)) << good;
    // Rejected: a date alone, no offset, 29 February of 2023 (not a leap year), month 13, hour 24,
    // an offset without a colon, a dot with no fraction digits, plain words, and trailing text
    // after a valid value.
    for (const char* bad : {"2024-05-01", "2024-05-01T12:30:00", "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z",
                            "2024-05-01T24:00:00Z", "2024-05-01T12:30:00+0700", "2024-05-01T12:30:00.Z",
                            "yesterday", "2024-05-01T12:30:00Zjunk"})
        EXPECT_FALSE(is_rfc3339_date_time(bad)) << bad;
}

// The empty subclass only gives these TEST_F cases a suite name of their own. All setup and
// helpers come from UpdateFixture.
class UpdateCheck : public UpdateFixture {};

TEST_F(UpdateCheck, ManifestRepliesTable) {
    const std::string arch = linux_target().arch_name();
    // The two keys this target looks for under "platforms". The case with both present expects the
    // "-app" key to win.
    const std::string app_key = "linux-" + arch + "-app", plain_key = "linux-" + arch;
    // Every entry carries the same signature text, so the final check can compare the offered
    // signature against it.
    auto entry = [](const std::string& url) { return json{{"url", url}, {"signature", "c2ln"}}; };
    // top builds a manifest with version, url and signature at the top level and no "platforms"
    // map.
    auto top = [](const std::string& version) {
        return json{{"version", version}, {"url", "https://cdn.morvessin.localhost/top.tar.gz"}, {"signature", "c2ln"}};
    };
    struct Case {
        const char* name;
        std::string reply;
        std::string expect;  // "none", "error" or the offered package url
    };
    // ok turns any JSON value into a 200 reply with its serialized text as the body.
    auto ok = [](const json& j) { return TlsPeer::reply(200, j.dump()); };
    json both = {{"version", "0.1.44"},
                 {"platforms", {{plain_key, entry("https://x/plain")}, {app_key, entry("https://x/app")}}}};
    json plain_only = {{"version", "0.1.44"}, {"platforms", {{plain_key, entry("https://x/plain")}}}};
    // A top-level entry plus a "platforms" map naming only another platform: the top-level url is
    // expected to be offered.
    json other_platform = top("0.1.44");
    other_platform["platforms"] = {{"darwin-x86_64-app", entry("https://x/mac")}};
    // The same map with no top-level url leaves nothing for this platform, which is expected to be
    // an error, not "none".
    json other_only = {{"version", "0.1.44"}, {"platforms", {{"darwin-x86_64-app", entry("https://x/mac")}}}};
    // Each of these starts from a valid, newer top-level manifest and loses exactly one field, so
    // any error comes from that field alone.
    json no_url = top("0.1.44"), no_sig = top("0.1.44"), no_version = top("0.1.44");
    no_url.erase("url");
    no_sig.erase("signature");
    no_version.erase("version");
    json dated = top("0.1.44"), bad_date = top("0.1.44"), numeric_version = top("0.1.44");
    dated["pub_date"] = "2024-05-01T12:30:00Z";
    dated["notes"] = "Sua loi";
    bad_date["pub_date"] = "1 May 2024";
    // The version becomes the number 44 instead of a string. The case expects an error rather than
    // a conversion.
    numeric_version["version"] = 44;
    // A pre-release of the running version (0.1.43-rc.1) ranks below 0.1.43, so it gives "none".
    // 0.1.44-rc.1 ranks above it and is offered. 204 means "no update", while an empty 200, a 404
    // and a 500 carrying a valid manifest are all errors.
    const Case cases[] = {
        {"204", TlsPeer::reply(204, ""), "none"},
        {"equal version", ok(top("0.1.43")), "none"},
        {"older version", ok(top("0.1.42")), "none"},
        {"build metadata only", ok(top("0.1.43+b7")), "none"},
        {"pre-release of the running version", ok(top("0.1.43-rc.1")), "none"},
        {"newer at top level", ok(top("0.1.44")), "https://cdn.morvessin.localhost/top.tar.gz"},
        {"newer pre-release", ok(top("0.1.44-rc.1")), "https://cdn.morvessin.localhost/top.tar.gz"},
        {"newer under both keys: -app first", ok(both), "https://x/app"},
        {"newer under the plain key", ok(plain_only), "https://x/plain"},
        {"another platform only, top level serves", ok(other_platform), "https://cdn.morvessin.localhost/top.tar.gz"},
        {"another platform only, no top level", ok(other_only), "error"},
        {"dated with notes", ok(dated), "https://cdn.morvessin.localhost/top.tar.gz"},
        {"pub_date not a date-time", ok(bad_date), "error"},
        {"missing url", ok(no_url), "error"},
        {"missing signature", ok(no_sig), "error"},
        {"missing version", ok(no_version), "error"},
        {"version not text", ok(numeric_version), "error"},
        {"version not semantic", ok(top("0.1.44.1")), "error"},
        {"not JSON", TlsPeer::reply(200, "<html>update</html>", "text/html"), "error"},
        {"a JSON array", ok(json::array({top("0.1.44")})), "error"},
        {"empty 200", TlsPeer::reply(200, ""), "error"},
        {"500", TlsPeer::reply(500, top("0.1.44").dump()), "error"},
        {"404", TlsPeer::reply(404, ""), "error"},
    };
    // One updater serves every case, and only the reply changes between checks. Anything one check
    // left behind would show up in a later case's result.
    auto u = updater();
    ASSERT_TRUE(u) << u.error();
    for (const auto& c : cases) {
        answer(c.reply);
        auto offer = u->check(kLimit);
        // A failed result maps to "error", a successful but empty offer to "none", and a real
        // offer to its url.
        std::string got = !offer ? "error" : !*offer ? "none" : (*offer)->url;
        // The error text is appended only when the check failed, since an error can be read only
        // from a failed result.
        EXPECT_EQ(got, c.expect) << c.name << (offer ? "" : ": " + offer.error());
        // Any offer must keep the manifest's signature unchanged and carry a non-empty version.
        if (offer && *offer) {
            EXPECT_EQ((*offer)->signature, "c2ln") << c.name;
            EXPECT_FALSE((*offer)->version.empty()) << c.name;
        }
    }
}

// A pre-release newer than 0.1.43 is offered as-is. The one request sent must name target,
// architecture and running version in its path and ask for JSON.
TEST_F(UpdateCheck, AsksForJsonAtTheShellsOwnAddress) {
    answer(TlsPeer::reply(200, json{{"version", "0.2.0-beta.1"}, {"url", "https://x/p"}, {"signature", "c2ln"}}.dump()));
    auto offer = updater()->check(kLimit);
    ASSERT_TRUE(offer && *offer);
    EXPECT_EQ((*offer)->version, "0.2.0-beta.1");
    auto requests = peer_.requests();
    ASSERT_EQ(requests.size(), 1u);
    // rfind with a start position of 0 is a starts-with test: the request line must be the first
    // line of the request.
    EXPECT_EQ(requests[0].rfind("GET /update/linux/" + linux_target().arch_name() + "/0.1.43 HTTP/1.1\r\n", 0), 0u)
        << requests[0];
    // The search includes the line breaks on both sides, so it matches only a whole Accept header
    // line and not text inside another header.
    EXPECT_NE(requests[0].find("\r\nAccept: application/json\r\n"), std::string::npos) << requests[0];
}

TEST_F(UpdateCheck, ServerThatNeverAnswersEndsAtTheLimit) {
    // With a server that never replies, the check must come back as a failure within the
    // one-second limit passed here. Its error must say that the time limit ended it.
    answer_nothing();
    auto u = updater();
    ASSERT_TRUE(u);
    auto offer = u->check(std::chrono::seconds(1));
    ASSERT_FALSE(offer);
    EXPECT_NE(offer.error().find("time limit"), std::string::npos) << offer.error();
}

TEST_F(UpdateCheck, NothingListeningIsAnError) {
    // The manifest address points at a loopback port with nothing listening. The connection
    // failure must surface as an error, not as "no update".
    serve_manifest_at("https://app.morvessin.localhost:" + std::to_string(LoopbackPeer::dead_port()));
    EXPECT_FALSE(updater()->check(kLimit));
}

TEST_F(UpdateCheck, RedirectsAreFollowedOnlyToHttps) {
    std::string manifest = json{{"version", "0.1.44"}, {"url", "https://x/p"}, {"signature", "c2ln"}}.dump();
    route("/moved", TlsPeer::reply(200, manifest));
    // The extra header text supplies the Location line of the redirect reply.
    answer(TlsPeer::reply(302, "", "text/plain", true, "Location: " + peer_.origin() + "/moved\r\n"));
    auto offer = updater()->check(kLimit);
    ASSERT_TRUE(offer && *offer) << (offer ? "no offer" : offer.error());

    answer(TlsPeer::reply(302, "", "text/plain", true,
                          "Location: http://app.morvessin.localhost:" + std::to_string(peer_.port()) + "/moved\r\n"));
    EXPECT_FALSE(updater()->check(kLimit));
}

// The same server, certificate and manifest throughout. Only the dev build with the matching
// domain succeeds. A release build, a dev build whose domain does not cover the server's host, and
// a plain http address each fail.
TEST_F(UpdateCheck, DevelopmentCertificateIsTrustedOnlyByADevBuildForItsDomain) {
    std::string manifest = json{{"version", "0.1.44"}, {"url", "https://x/p"}, {"signature", "c2ln"}}.dump();
    answer(TlsPeer::reply(200, manifest));
    ASSERT_TRUE(updater()->check(kLimit));

    config_.dev_build = false;  // a release build: the system's authorities only
    EXPECT_FALSE(updater()->check(kLimit));

    config_.dev_build = true;
    config_.domain = "example.localhost";  // the server's host is not under the product's domain
    EXPECT_FALSE(updater()->check(kLimit));

    config_.domain = "morvessin.localhost";
    // The domain is right again, but the address uses http, so development trust cannot make this
    // check succeed.
    serve_manifest_at("http://app.morvessin.localhost:" + std::to_string(peer_.port()));
    EXPECT_FALSE(updater()->check(kLimit));
}

// The domain matches itself and any host ending in "." plus the domain, ignoring letter case and a
// trailing dot. A suffix without a dot boundary, the domain followed by more labels, the parent
// name, and an empty domain all fail.
TEST(HttpGet, HostUnderDomain) {
    EXPECT_TRUE(host_under_domain("morvessin.localhost", "morvessin.localhost"));
    EXPECT_TRUE(host_under_domain("app.morvessin.localhost", "morvessin.localhost"));
    EXPECT_TRUE(host_under_domain("A.B.Morvessin.Localhost.", "morvessin.localhost"));
    EXPECT_FALSE(host_under_domain("evilmorvessin.localhost", "morvessin.localhost"));
    EXPECT_FALSE(host_under_domain("morvessin.localhost.evil.test", "morvessin.localhost"));
    EXPECT_FALSE(host_under_domain("localhost", "morvessin.localhost"));
    EXPECT_FALSE(host_under_domain("app.morvessin.localhost", ""));
}

TEST_F(UpdateCheck, BuildNeedsAManifestAddressAndAKey) {
    // Without a manifest url, building the updater fails. serve_manifest_at then restores a valid
    // address, so the second failure comes only from the key text that cannot be used as a public
    // key.
    config_.updater.manifest_url.clear();
    EXPECT_FALSE(updater());
    serve_manifest_at(peer_.origin());
    config_.updater.public_key = "not a key";
    EXPECT_FALSE(updater());
}

}  // namespace
}  // namespace vo::testing
