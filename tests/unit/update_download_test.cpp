// Downloading the package and checking its minisign signature: real Ed25519 signatures made with
// a fresh key, the committed development key against the configured public key.
#include <gtest/gtest.h>

#include "core/embedded.h"
#include "update/updater_config.h"
#include "update_fixture.h"

namespace vo::testing {
namespace {

class UpdateDownload : public UpdateFixture {
protected:
    // Builds the trusted key from the fixture's `key_` the way the updater receives one: its
    // public-key file encoded as Base64, then parsed.
    PublicKey public_key() const { return parse_public_key(to_base64(dev::public_key_file(key_))).value(); }
    // The signature file with one of its four lines replaced, as Base64.
    std::string with_line(const std::string& signature_b64, size_t index, const std::string& line) {
        // Splits the decoded signature file at each newline and moves past it, so every line of
        // the input must end in '\n'; the rebuilt file below ends each of its lines that way too.
        std::string file = from_base64(signature_b64).value();
        std::vector<std::string> lines;
        for (size_t at = 0; at < file.size();) {
            size_t nl = file.find('\n', at);
            lines.push_back(file.substr(at, nl - at));
            at = nl + 1;
        }
        // at() throws for an index past the last line instead of adding one; the cases use 1 for
        // the signature line and 2 for the trusted comment.
        lines.at(index) = line;
        std::string out;
        for (auto& l : lines) out += l + "\n";
        return to_base64(out);
    }
    // 300000 + 7 = 300007 bytes: large enough for the download to arrive in more than one chunk,
    // with a distinct tail, so a lost ending changes the bytes.
    const std::string package_ = std::string(300000, 'p') + "the end";
};

TEST_F(UpdateDownload, SignatureCases) {
    const PublicKey key = public_key();
    // The second argument picks the form: false gives the legacy "Ed" signature over the raw
    // bytes, true the prehashed "ED" one.
    const std::string good_ed = sign(package_, false), good_prehashed = sign(package_, true);

    dev::SecretKey other = dev::generate_key();
    // A real signature by another key whose key id claims to be ours, so only the Ed25519 check
    // can reject it.
    dev::SecretKey same_id_other_key = other;  // a forger who copies the key id
    same_id_other_key.key_id = key_.key_id;
    // The second line of the prehashed file is its Base64 signature line: drop the untrusted
    // comment line, then cut at the next newline.
    std::string raw_sig_line = from_base64(good_prehashed).value().substr(0, 200);
    std::string sig_line = raw_sig_line.substr(raw_sig_line.find('\n') + 1);
    sig_line = sig_line.substr(0, sig_line.find('\n'));
    std::string sig_bytes = from_base64(sig_line).value();
    // A minisign signature line is a 2-byte algorithm, an 8-byte key id and a 64-byte signature,
    // so byte 2 is the first byte of the key id.
    sig_bytes[2] ^= 1;  // the key id of the signature line, signature kept

    struct Case {
        const char* name;
        std::string bytes;
        std::string signature;
        bool ok;
    };
    const Case cases[] = {
        {"good Ed", package_, good_ed, true},
        {"good ED (prehashed)", package_, good_prehashed, true},
        {"tampered package, Ed", package_ + "x", good_ed, false},
        {"tampered package, ED", "x" + package_.substr(1), good_prehashed, false},
        {"another key", package_, to_base64(dev::minisign_signature(package_, other, true, "c")), false},
        {"another key with our key id", package_,
         to_base64(dev::minisign_signature(package_, same_id_other_key, true, "c")), false},
        {"wrong key id", package_, with_line(good_prehashed, 1, to_base64(sig_bytes)), false},
        {"tampered trusted comment", package_,
         with_line(good_prehashed, 2, "trusted comment: timestamp:1700000001\tfile:morvessin.tar.gz"), false},
        {"unknown algorithm", package_, [&] {
             std::string b = from_base64(sig_line).value();
             // Byte 1 is the second byte of the algorithm tag, so "ED" becomes "EX", which names
             // neither form.
             b[1] = 'X';
             return with_line(good_prehashed, 1, to_base64(b));
         }(), false},
        {"garbage Base64", package_, "!!not base64!!", false},
        {"Base64 of garbage", package_, to_base64("hello\nworld\n"), false},
        {"empty", package_, "", false},
    };
    // Every case goes through the same verify_signature, and a failing one prints its error text
    // after the case name.
    for (const auto& c : cases) {
        auto r = verify_signature(c.bytes, c.signature, key);
        EXPECT_EQ(r.ok(), c.ok) << c.name << (r ? "" : ": " + r.error());
    }
}

TEST_F(UpdateDownload, ReturnsTheVerifiedPackageAndReportsItsChunks) {
    route("/pkg", TlsPeer::reply(200, package_, "application/octet-stream"));
    // The fourth argument false sends the same body without an announced length, and the chunk
    // callback is then expected to get nullopt.
    route("/pkg-unannounced", TlsPeer::reply(200, package_, "application/octet-stream", false));
    auto u = updater();
    ASSERT_TRUE(u);
    for (bool announced : {true, false}) {
        uint64_t total = 0;
        int chunks = 0;
        std::vector<std::optional<uint64_t>> lengths;
        UpdateOffer offer{"0.1.44", peer_.origin() + (announced ? "/pkg" : "/pkg-unannounced"), sign(package_)};
        // The callback runs once per chunk with that chunk's size and the announced length; their
        // sum must be the whole package.
        auto bytes = u->download(offer, [&](uint64_t n, std::optional<uint64_t> length) {
            total += n;
            ++chunks;
            lengths.push_back(length);
        });
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(*bytes, package_);
        EXPECT_EQ(total, package_.size());
        EXPECT_GT(chunks, 1);
        // The same announced length reaches every chunk, not a count that shrinks as bytes arrive.
        for (auto l : lengths) EXPECT_EQ(l, announced ? std::optional<uint64_t>(package_.size()) : std::nullopt);
    }
    auto requests = peer_.requests();
    ASSERT_FALSE(requests.empty());
    // The first request asks for a binary body in its Accept header.
    EXPECT_NE(requests[0].find("\r\nAccept: application/octet-stream\r\n"), std::string::npos) << requests[0];
}

TEST_F(UpdateDownload, FailsOnABadSignatureOrStatus) {
    route("/pkg", TlsPeer::reply(200, package_, "application/octet-stream"));
    route("/gone", TlsPeer::reply(404, "not here", "text/plain"));
    auto u = updater();
    auto ignore = [](uint64_t, std::optional<uint64_t>) {};
    // The signature is over other bytes, so the served package fails verification.
    EXPECT_FALSE(u->download({"0.1.44", peer_.origin() + "/pkg", sign(package_ + "!")}, ignore));
    // The same peer and path named with plain http are refused.
    EXPECT_FALSE(u->download({"0.1.44", "http://app.morvessin.localhost:" + std::to_string(peer_.port()) + "/pkg",
                              sign(package_)},
                             ignore));
    // An error page is no package: none of it reaches the progress.
    int chunks = 0;
    // A 404 body with a valid signature of that body still fails, because the status alone rejects
    // it before any progress is reported.
    EXPECT_FALSE(u->download({"0.1.44", peer_.origin() + "/gone", sign("not here")},
                             [&](uint64_t, std::optional<uint64_t>) { ++chunks; }));
    EXPECT_EQ(chunks, 0);
}

TEST(UpdaterConfig, ParsedAndCheckedAtStart) {
    std::string key = read_text(VO_SOURCE_DIR "/dev/update-key/dev-public.key");
    std::string key_b64 = to_base64(key);
    auto config_json = [](const std::string& manifest, const std::string& pubkey) {
        return nlohmann::json{{"manifest", manifest}, {"pubkey", pubkey}}.dump();
    };
    // The single-brace {origin} is replaced by the origin argument, while the double-brace
    // placeholders stay for later filling, as the next check shows.
    auto c = parse_updater_config(config_json("{origin}/update/{{target}}/{{arch}}/{{current_version}}", key_b64),
                                  "https://app.example.test");
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->manifest_url, "https://app.example.test/update/{{target}}/{{arch}}/{{current_version}}");

    // Each variant breaks the two-line public-key file in one way: only the key line, a third
    // line, a key line one character short, or a changed algorithm tag.
    std::string key_line = key.substr(key.find('\n') + 1);
    std::string no_comment = key_line, extra_line = key + "untrusted comment: more\n";
    // Dropping the last two characters removes the final key character and the newline, and the
    // newline is put back.
    std::string short_line = key.substr(0, key.size() - 2) + "\n";  // a key line of 55 characters
    std::string not_ed = key;
    not_ed[key.find('\n') + 1 + 1] ^= 1;  // a character of the key line's "Ed" tag
    // The bad inputs are in order: Base64 with its first four characters gone, an empty key, the
    // four broken key files, an http manifest, an empty manifest, JSON that is not an object, and
    // text that is not JSON.
    for (const auto& bad : {config_json("{origin}/u", key_b64.substr(4)), config_json("{origin}/u", ""),
                            config_json("{origin}/u", to_base64(no_comment)),
                            config_json("{origin}/u", to_base64(extra_line)),
                            config_json("{origin}/u", to_base64(short_line)),
                            config_json("{origin}/u", to_base64(not_ed)), config_json("http://x/u", key_b64),
                            config_json("", key_b64), std::string("[1]"), std::string("not json")})
        EXPECT_FALSE(parse_updater_config(bad, "https://app.example.test")) << bad;
}

// Made with minisign 0.11 itself (-S, and -S -l for the legacy form), whose public-key comment
// line is 55 characters long.
TEST(UpdateSignature, VerifiesSignaturesMadeByMinisign) {
    const std::string message = "morvessin update test vector\n";
    auto key = parse_public_key(
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRjk1RDEwRDg2OTA2M0NEQQpSV1RhUEFacDJCQmQrZnZBcTgzMHhCTEZTZ"
        "UdlODEwUDI5S1JIaUlZTG9LUU01RlE3cERRY01EMQo=");
    ASSERT_TRUE(key) << key.error();
    const std::string prehashed =
        "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVUYVBBWnAyQkJkK1liamxNOE9lK0ZuRzFWNEJ3"
        "Yk9lNTlId2VWa1BoUWR0eExiN0RYSmpxK0RUT2JSOXFwYzRaWG5oK0F3ZUlrdTBKTjM5MUMvbzlVeHhNcmxZSnpCdHcwPQp0cnVzdGVkIGNvbW1l"
        "bnQ6IHRydXN0ZWQgdmVjdG9yCk94eHJndlkwNGcyNE5ISjBncjhBVEdhRWtSUGJPL3FyMENiSFlSZnJBYkpmZ0xFcDZDSlQyRzFBZWZ1WUVHMnNX"
        "S0sxMFpobVlmaElNbm1qOStScUFBPT0K";
    const std::string legacy =
        "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUldUYVBBWnAyQkJkK1FiczF2UkdSWURKL2ZiOUll"
        "T1VOQmlsWkFwTzlodXd5SlhaRTYwNjZBMXN2NktQM1hHeXBjbjg3czZZQ0ZPTndpQzBEVUJFYjZrelQ4cFdONGFIL1FJPQp0cnVzdGVkIGNvbW1l"
        "bnQ6IGxlZ2FjeSB2ZWN0b3IKVnBybk1OZXFNTWJsSHJzWGVzbFZVVE1UdTl2elhsRUducXZnQitFMEVGTm5ycEU3ZTd4aEFyb0RHZHMwZytWbWx5"
        "QWpCTkxBejFpZzZDeTg0dWNuRFE9PQo=";
    // Both the prehashed and the legacy form must verify the exact message, and a single added
    // space must make them fail.
    for (const auto& sig : {prehashed, legacy}) {
        auto ok = verify_signature(message, sig, *key);
        EXPECT_TRUE(ok) << ok.error();
        EXPECT_FALSE(verify_signature(message + " ", sig, *key));
    }
}

TEST(UpdaterConfig, CommittedDevelopmentKeyMatchesTheConfiguredPublicKey) {
    // The config embedded in the build must itself parse and pass its checks.
    auto config = load_embedded_config();
    ASSERT_TRUE(config) << config.error();
    auto secret = dev::parse_secret_key_file(read_text(VO_SOURCE_DIR "/dev/update-key/dev-secret.key"));
    ASSERT_TRUE(secret) << secret.error();
    auto file = nlohmann::json::parse(read_text(VO_SOURCE_DIR "/config/updater.json"));
    // The pubkey in updater.json is the Base64 of the public-key file derived from the committed
    // secret key, and the committed public-key file holds those same bytes.
    EXPECT_EQ(file["pubkey"], to_base64(dev::public_key_file(*secret)));
    EXPECT_EQ(read_text(VO_SOURCE_DIR "/dev/update-key/dev-public.key"), dev::public_key_file(*secret));
    auto key = parse_public_key(file["pubkey"].get<std::string>());
    ASSERT_TRUE(key);
    std::string package = "a package";
    // A round trip: a prehashed signature by the committed secret key verifies under the key read
    // from updater.json.
    EXPECT_TRUE(verify_signature(package, to_base64(dev::minisign_signature(package, *secret, true, "t")), *key));
}

}  // namespace
}  // namespace vo::testing
