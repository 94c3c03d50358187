/*
 * Produces the development side of package signing: Ed25519 keys from libsodium kept in a plain
 * text form shaped like minisign's, minisign signature files over a package, and gzipped pax tar
 * packs of a folder built in memory with libarchive. Key files and signature files share one
 * layout: a comment line, then Base64 of a two-letter tag, the 8-byte key id and the key or
 * signature bytes. generate_key and minisign_signature each call sodium_init themselves, so
 * callers need no setup before them.
 */
#include "package_signing.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "update/minisign.h"

namespace vo::dev {
namespace {

namespace fs = std::filesystem;

// Walks the id from byte 7 down to byte 0, two digits per byte, so an id whose byte 0 is 0x01 and
// byte 7 is 0xAB (others zero) prints as "AB00000000000001"; the result is always 16 characters.
std::string hex_key_id(const std::array<uint8_t, 8>& id) {
    // minisign prints the key id as a little-endian 64-bit number in upper-case hex.
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (int i = 7; i >= 0; --i) {
        s += digits[id[i] >> 4];
        s += digits[id[i] & 15];
    }
    return s;
}

std::string bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

}  // namespace

// libsodium's 64-byte secret key ends with the 32-byte public key, so pk is not kept; the key id
// is 8 random bytes with no link to the key itself.
SecretKey generate_key() {
    if (sodium_init() < 0) std::abort();
    SecretKey k;
    std::array<uint8_t, 32> pk;
    crypto_sign_keypair(pk.data(), k.key.data());
    randombytes_buf(k.key_id.data(), k.key_id.size());
    return k;
}

std::string secret_key_file(const SecretKey& key) {
    return "untrusted comment: morvessin DEVELOPMENT update key " + hex_key_id(key.key_id) +
           " - never sign a release with it\n" +
           to_base64("Ed" + bytes(key.key_id.data(), 8) + bytes(key.key.data(), 64)) + "\n";
}

Result<SecretKey> parse_secret_key_file(std::string_view text) {
    auto nl = text.find('\n');
    if (nl == std::string_view::npos) return err("secret key: expected a comment line and a key line");
    auto raw = from_base64(text.substr(nl + 1));
    // 74 bytes are required: the 2-byte "Ed" tag, the 8-byte id and the 64-byte secret key. Only
    // the first line is treated as a comment, and its text is never checked.
    if (!raw || raw->size() != 2 + 8 + 64 || raw->compare(0, 2, "Ed") != 0) return err("secret key: bad key line");
    SecretKey k;
    std::memcpy(k.key_id.data(), raw->data() + 2, 8);
    std::memcpy(k.key.data(), raw->data() + 10, 64);
    return k;
}

// The public key is bytes 32 to 63 of the secret key, so the second line encodes 2 + 8 + 32 = 42
// bytes, which Base64 turns into 56 characters.
std::string public_key_file(const SecretKey& key) {
    return "untrusted comment: minisign public key: " + hex_key_id(key.key_id) + "\n" +
           to_base64("Ed" + bytes(key.key_id.data(), 8) + bytes(key.key.data() + 32, 32)) + "\n";
}

std::string minisign_signature(std::string_view message, const SecretKey& key, bool prehashed,
                               std::string_view trusted_comment) {
    if (sodium_init() < 0) std::abort();
    std::string signed_bytes(message);
    // When prehashed, the message copy is replaced by its unkeyed 64-byte BLAKE2b hash, and that
    // hash is what gets signed; otherwise the message bytes themselves are signed.
    if (prehashed) {
        signed_bytes.assign(crypto_generichash_BYTES_MAX, '\0');
        crypto_generichash(reinterpret_cast<unsigned char*>(signed_bytes.data()), signed_bytes.size(),
                           reinterpret_cast<const unsigned char*>(message.data()), message.size(), nullptr, 0);
    }
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(signed_bytes.data()),
                         signed_bytes.size(), key.key.data());
    // The global signature covers the first signature followed by the trusted comment, so changing
    // that comment breaks verification; the untrusted comment line is covered by neither
    // signature.
    std::string global_message = bytes(sig, sizeof sig) + std::string(trusted_comment);
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), key.key.data());
    // The "ED" or "Ed" tag tells a verifier whether to hash the package before checking it, so it
    // must agree with how sig was made above.
    return "untrusted comment: signature from morvessin development key\n" +
           to_base64(std::string(prehashed ? "ED" : "Ed") + bytes(key.key_id.data(), 8) + bytes(sig, sizeof sig)) +
           "\ntrusted comment: " + std::string(trusted_comment) + "\n" + to_base64(bytes(global, sizeof global)) +
           "\n";
}

Result<std::string> pack_folder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return err("not a folder: " + folder.string());
    std::string out;
    // The gzip output never touches disk: write_cb appends every block to out, and out is complete
    // only after archive_write_close has flushed the gzip trailer.
    std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
    archive_write_add_filter_gzip(a.get());
    archive_write_set_format_pax_restricted(a.get());
    // Returning n reports every byte as accepted, since appending to a string cannot run short.
    auto write_cb = [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
        return static_cast<la_ssize_t>(n);
    };
    if (archive_write_open(a.get(), &out, nullptr, write_cb, nullptr) != ARCHIVE_OK)
        return err(archive_error_string(a.get()));
    // One entry object is reused for every path and cleared at the start of each pass, so no field
    // from the previous file carries over.
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(), archive_entry_free);
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& p = it->path();
        struct stat st;
        // lstat is used rather than stat, so a link is stored as a link and never followed into
        // what it points to.
        if (::lstat(p.c_str(), &st) != 0) return err("cannot read " + p.string());
        archive_entry_clear(e.get());
        archive_entry_copy_stat(e.get(), &st);
        // Owner and group are forced to 0, so the package does not depend on who packed it.
        archive_entry_set_uid(e.get(), 0);
        archive_entry_set_gid(e.get(), 0);
        // Names are relative to the folder: folder/a/b.txt becomes "a/b.txt".
        archive_entry_set_pathname(e.get(), p.lexically_relative(folder).c_str());
        std::string content;
        // Only regular files get content. Folders, links and empty files write a header alone,
        // because content stays empty for them.
        if (S_ISLNK(st.st_mode)) {
            archive_entry_set_symlink(e.get(), fs::read_symlink(p).c_str());
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(p, std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            content = ss.str();
        } else if (!S_ISDIR(st.st_mode)) {
            return err("neither a file, a folder nor a link: " + p.string());
        }
        if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK) return err(archive_error_string(a.get()));
        if (!content.empty() && archive_write_data(a.get(), content.data(), content.size()) < 0)
            return err(archive_error_string(a.get()));
    }
    // An iteration error ends the loop quietly, so it has to be reported here after the loop.
    if (ec) return err("cannot list " + folder.string() + ": " + ec.message());
    if (archive_write_close(a.get()) != ARCHIVE_OK) return err(archive_error_string(a.get()));
    return out;
}

}  // namespace vo::dev
