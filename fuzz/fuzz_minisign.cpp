// Minisign public keys and detached signatures, and the Base64 under both. The input is a key
// text, a signature text and the signed bytes, split by "\n--\n"; a key that does not parse is
// replaced by the shell's own, so signatures are checked either way.
#include <nlohmann/json.hpp>

#include "core/embedded.h"
#include "core/minisign.h"
#include "fuzz_check.h"

namespace {

const vo::PublicKey& built_in_key() {
    static const vo::PublicKey key = [] {
        auto config = nlohmann::json::parse(vo::embedded::updater_json());
        auto parsed = vo::parse_public_key(config.at("pubkey").get<std::string>());
        vo_fuzz::require(parsed.ok(), "the built-in key does not parse");
        return *parsed;
    }();
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vo;
    auto [key_text, rest] = vo_fuzz::split_once(vo_fuzz::text_of(data, size), "\n--\n");
    auto [signature_text, signed_bytes] = vo_fuzz::split_once(rest, "\n--\n");

    auto key = parse_public_key(key_text);
    (void)verify_signature(signed_bytes, signature_text, key ? *key : built_in_key());

    // Base64 both ways: encoding then decoding gives the bytes back, and text that decodes
    // encodes to text that decodes to the same bytes.
    auto round = from_base64(to_base64(key_text));
    vo_fuzz::require(round.ok() && *round == key_text, "Base64 does not round-trip");
    if (auto decoded = from_base64(signature_text)) {
        auto again = from_base64(to_base64(*decoded));
        vo_fuzz::require(again.ok() && *again == *decoded, "decoded Base64 does not round-trip");
    }
    return 0;
}
