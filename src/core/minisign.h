#pragma once
// Minisign keys and signatures: the public key built into the shell and the detached signature
// the manifest gives for a package, checked with Ed25519 (libsodium).
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vo {

// An Ed25519 public key with the minisign key id that signatures name.
struct PublicKey {
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 32> key{};
};

// The key from the configured text: Base64 of a minisign public-key file, that is an untrusted
// comment line, then the 56-character key line (Base64 of "Ed", the key id and the key). The
// error says what is wrong.
Result<PublicKey> parse_public_key(std::string_view base64_text);

// Checks `bytes` against a signature given as Base64 of a minisign signature file: the key id,
// the signature over the bytes (or over their BLAKE2b-512 hash, the prehashed form) and the
// global signature over the trusted comment. The value is the trusted comment.
Result<std::string> verify_signature(std::string_view bytes, std::string_view signature_base64, const PublicKey& key);

// The same for a file, read piece by piece: only the prehashed form is accepted, since the
// legacy one signs the whole content at once.
Result<std::string> verify_file_signature(const std::filesystem::path& file, std::string_view signature_base64,
                                          const PublicKey& key);
// The same for an open file, read from its start whatever its offset.
Result<std::string> verify_fd_signature(int fd, std::string_view signature_base64, const PublicKey& key);

// Base64 (standard alphabet, padded) of bytes, and back; white space around lines is ignored
// when decoding. Nothing on invalid text.
std::string to_base64(std::string_view bytes);
Result<std::string> from_base64(std::string_view text);

}  // namespace vo
