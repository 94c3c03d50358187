/*
 * Parses minisign public keys and signature files from Base64 text and checks them with
 * libsodium's Ed25519. parse_signature decodes the four signature lines and matches the key id.
 * The verify functions then choose what was signed: the raw bytes, or their BLAKE2b hash when the
 * tag is "ED". finish_verify checks that signature first, then the global signature over the
 * signature bytes plus the trusted comment. Each public function reaches sodium_ready before its
 * first libsodium call.
 */
#include "core/minisign.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/text.h"
#include "core/unique_fd.h"

namespace vo {
namespace {

// Length of a public-key line: Base64 of 42 bytes (2 + 8 + 32) is 14 groups of 4, so 56
// characters.
constexpr size_t kLineLength = 56;
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
    // A failed init stays failed for the process; only parse_signature looks at the value.
    static const bool ready = sodium_init() >= 0;  // idempotent; safe from any thread
    return ready;
}

}  // namespace

std::string to_base64(std::string_view bytes) {
    sodium_ready();
    // sodium_base64_encoded_len counts the terminating NUL, so the buffer is one byte longer than
    // the text.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // strlen stops at the NUL libsodium wrote; e.g. 3 bytes give 4 characters in a 5-byte buffer,
    // resized to 4.
    out.resize(std::strlen(out.c_str()));
    return out;
}

Result<std::string> from_base64(std::string_view text) {
    sodium_ready();
    // Each 4 characters decode to at most 3 bytes; the extra 3 cover an unpadded last group, e.g.
    // 6 characters reserve 6/4*3+3 = 6 bytes for the 4 they decode to.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t len = 0;
    const char* end = nullptr;
    // With an end pointer given, libsodium stops at the first character it cannot use instead of
    // failing, so the end check is what rejects trailing junk.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          " \t\r\n", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return err("not Base64 text");
    out.resize(len);
    return out;
}

Result<PublicKey> parse_public_key(std::string_view base64_text) {
    auto file = from_base64(base64_text);
    if (!file) return err("public key: " + file.error());
    // The comment is untrusted and its length varies between minisign versions ("public key:
    // <id>" makes 56 characters, "public key <id>" 55); only the key line is fixed.
    auto lines = split_lines(*file);
    if (lines.size() != 2 || file->back() != '\n') return err("public key: expected a comment line and a key line");
    std::string_view comment = lines[0], key_line = lines[1];
    if (comment.substr(0, kUntrusted.size()) != kUntrusted) return err("public key: the first line is not a comment");
    if (key_line.size() != kLineLength) return err("public key: the key line is not 56 characters long");
    auto raw = from_base64(key_line);
    // The decoded key line must be exactly 42 bytes: the tag "Ed", an 8-byte key id and a 32-byte
    // key. Keys never carry the prehashed tag.
    if (!raw || raw->size() != 2 + 8 + 32 || raw->compare(0, 2, "Ed") != 0)
        return err("public key: the key line is not an Ed25519 minisign key");
    PublicKey k;
    // Offsets follow that layout: key id at byte 2, key at byte 10.
    std::memcpy(k.key_id.data(), raw->data() + 2, 8);
    std::memcpy(k.key.data(), raw->data() + 10, 32);
    return k;
}

namespace {

// A minisign signature file, taken apart; the signed message is checked separately.
struct ParsedSignature {
    // Set for the tag "ED": the signature then covers the BLAKE2b hash of the message rather than
    // the message.
    bool prehashed = false;
    std::string sig;     // algorithm, key id, signature
    std::string global;  // the signature over the signature and the trusted comment
    std::string trusted;
};

Result<ParsedSignature> parse_signature(std::string_view signature_base64, const PublicKey& key) {
    if (!sodium_ready()) return err("signature: the crypto library did not start");
    auto file = from_base64(signature_base64);
    if (!file) return err("signature: " + file.error());
    auto lines = split_lines(*file);
    // The lines are, in order: untrusted comment, signature, trusted comment, global signature.
    // Any lines after the fourth are ignored.
    if (lines.size() < 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
        lines[2].substr(0, kTrusted.size()) != kTrusted)
        return err("signature: not a minisign signature");
    auto sig = from_base64(lines[1]);
    // 2 + 8 + crypto_sign_BYTES (64) = 74 bytes: tag, key id, signature.
    if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES) return err("signature: not a minisign signature");
    auto global = from_base64(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES) return err("signature: not a minisign signature");
    ParsedSignature p;
    p.prehashed = sig->compare(0, 2, "ED") == 0;
    if (!p.prehashed && sig->compare(0, 2, "Ed") != 0) return err("signature: unknown algorithm");
    // The key id is compared before any signature is checked, so a signature from another key
    // reports that rather than a mismatch.
    if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0) return err("signature: made with another key");
    p.sig = std::move(*sig);
    p.global = std::move(*global);
    // Only the text after the prefix is kept; it is what the global signature covers.
    p.trusted = std::string(lines[2].substr(kTrusted.size()));
    return p;
}

// Checks the message (the bytes, or their hash for the prehashed form) and then the trusted
// comment, which the global signature binds to this signature.
Result<std::string> finish_verify(const ParsedSignature& p, std::string_view message, const PublicKey& key) {
    // Skips the 2-byte tag and the 8-byte key id to reach the 64-byte signature.
    const auto* sig_bytes = reinterpret_cast<const unsigned char*>(p.sig.data() + 10);
    if (crypto_sign_verify_detached(sig_bytes, reinterpret_cast<const unsigned char*>(message.data()),
                                    message.size(), key.key.data()) != 0)
        return err("signature: the package does not match its signature");
    // The global signature covers the 64 signature bytes followed by the trusted comment text,
    // without its prefix.
    std::string trusted(p.sig.data() + 10, crypto_sign_BYTES);
    trusted.append(p.trusted);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(p.global.data()),
                                    reinterpret_cast<const unsigned char*>(trusted.data()), trusted.size(),
                                    key.key.data()) != 0)
        return err("signature: the trusted comment does not match its signature");
    // Reached only when both checks pass.
    return p.trusted;
}

}  // namespace

Result<std::string> verify_signature(std::string_view bytes, std::string_view signature_base64, const PublicKey& key) {
    auto parsed = parse_signature(signature_base64, key);
    if (!parsed) return err(parsed.error());
    // Legacy form: the signature covers the bytes themselves.
    if (!parsed->prehashed) return finish_verify(*parsed, bytes, key);
    // Unkeyed BLAKE2b with the maximum 64-byte output, as the prehashed form needs; the hash, not
    // the bytes, is what finish_verify checks.
    std::string hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
    return finish_verify(*parsed, hash, key);
}

Result<std::string> verify_file_signature(const std::filesystem::path& file, std::string_view signature_base64,
                                          const PublicKey& key) {
    // O_CLOEXEC keeps the descriptor out of any program a child process executes.
    UniqueFd fd{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (!fd) return err("signature: cannot read the package");
    return verify_fd_signature(fd.get(), signature_base64, key);
}

Result<std::string> verify_fd_signature(int fd, std::string_view signature_base64, const PublicKey& key) {
    auto parsed = parse_signature(signature_base64, key);
    if (!parsed) return err(parsed.error());
    // Only the hash goes through memory; the legacy form would need the whole package there.
    if (!parsed->prehashed) return err("signature: a package must be signed in the prehashed form");
    crypto_generichash_state state;
    // The same unkeyed 64-byte BLAKE2b as verify_signature, fed piece by piece.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buf(1 << 16);
    // pread at an explicit offset starting from 0 leaves the descriptor's own offset untouched,
    // which is why its starting offset does not matter.
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buf.data(), buf.size(), at);
        // An interrupted read is retried at the same offset.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return err("signature: cannot read the package");
        // A zero-byte read marks the end; an empty file hashes as the empty message.
        if (n == 0) break;
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buf.data()),
                                  static_cast<unsigned long long>(n));
        at += n;
    }
    std::string hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(hash.data()), hash.size());
    return finish_verify(*parsed, hash, key);
}

}  // namespace vo
