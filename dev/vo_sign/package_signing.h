#pragma once
// Making signed update packages (development side): the secret key, minisign signatures and
// .tar.gz packs of a bundle folder. Used by the vo_sign tool and by the tests.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vo::dev {

// An Ed25519 secret key (libsodium's 64 bytes: seed then public key) with its minisign key id.
struct SecretKey {
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 64> key{};
};

// A new random key pair.
SecretKey generate_key();

// The secret-key file: an untrusted comment line, then Base64 of "Ed" + key id + secret key.
// This is this project's own plain format, not minisign's encrypted one.
std::string secret_key_file(const SecretKey& key);
Result<SecretKey> parse_secret_key_file(std::string_view text);

// The minisign public-key file of the key pair (two lines of 56 characters).
std::string public_key_file(const SecretKey& key);

// A minisign signature file for `bytes`: prehashed ("ED", BLAKE2b-512 of the bytes, what
// minisign makes by default) or legacy ("Ed", the bytes themselves).
std::string minisign_signature(std::string_view bytes, const SecretKey& key, bool prehashed,
                               std::string_view trusted_comment);

// A .tar.gz of a folder's contents, entries named relative to it; folders, regular files and
// symlinks with their modes.
Result<std::string> pack_folder(const std::filesystem::path& folder);

}  // namespace vo::dev
