/*
 * Builds the per-process shell key. random_key draws a 128-bit SipHash key from the system.
 * make_shell_key hashes a 20-byte message of the time and the pid four times, and shell_key caches
 * the joined hex on first use. siphash keeps its four state words in SipState. It absorbs the
 * message eight bytes at a time, little-endian, then mixes in a final word.
 */
#include "runner/shell_key.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace vo {
namespace {

// b stays within 13..32 at every call here, so neither shift reaches 64.
uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
    uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    void absorb(uint64_t m, int c_rounds) {
        v3 ^= m;
        for (int i = 0; i < c_rounds; ++i) round();
        v0 ^= m;
    }
};

// Only the first n bytes are read, so a tail shorter than eight bytes stays in bounds; n = 0 gives
// 0.
uint64_t read_le64(const unsigned char* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

void put_le(std::string& out, uint64_t v, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// 128 bits from the system's random source. Should it fail, the key still differs per process
// through the hashed time and pid.
void random_key(uint64_t& k0, uint64_t& k1) {
    unsigned char buf[16] = {};
    if (::getentropy(buf, sizeof buf) != 0) {
        std::ifstream in("/dev/urandom", std::ios::binary);
        in.read(reinterpret_cast<char*>(buf), sizeof buf);
    }
    k0 = read_le64(buf, 8);
    k1 = read_le64(buf + 8, 8);
}

}  // namespace

uint64_t siphash(int c_rounds, int d_rounds, uint64_t k0, uint64_t k1, std::string_view message) {
    // SipHash's initialization constants, each xored with one half of the key.
    SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
               k1 ^ 0x7465646279746573ULL};
    const auto* p = reinterpret_cast<const unsigned char*>(message.data());
    size_t len = message.size();
    size_t whole = len - len % 8;
    for (size_t i = 0; i < whole; i += 8) s.absorb(read_le64(p + i, 8), c_rounds);
    // The tail word holds the leftover bytes low and the length's low byte on top. For len 11: one
    // full word, then bytes 8..10 with 11 in the top byte. For len 0: just 0.
    uint64_t last = (static_cast<uint64_t>(len & 0xFF) << 56) | read_le64(p + whole, len % 8);
    s.absorb(last, c_rounds);
    // Marks the start of finalization, before the d rounds.
    s.v2 ^= 0xFF;
    for (int i = 0; i < d_rounds; ++i) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::string make_shell_key(uint64_t time_ns, uint32_t pid, uint64_t k0, uint64_t k1) {
    std::string message;
    put_le(message, time_ns, 8);
    put_le(message, 0, 8);  // the time is hashed as a 128-bit number
    put_le(message, pid, 4);
    std::string key;
    // Four 64-bit hashes at 16 hex digits each make 64 digits. Bumping k0 gives each pass a
    // different key over the same message.
    for (int i = 0; i < 4; ++i) {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx",
                      static_cast<unsigned long long>(siphash(1, 3, k0, k1, message)));
        key += hex;
        ++k0;
    }
    return key;
}

const std::string& shell_key() {
    // Made once even when first uses race. Never destroyed: worker threads may still ask the
    // runner while the process exits.
    static const std::string* key = [] {
        uint64_t k0 = 0, k1 = 0;
        random_key(k0, k1);
        auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
        return new std::string(
            make_shell_key(ns < 0 ? 0 : static_cast<uint64_t>(ns), static_cast<uint32_t>(::getpid()), k0, k1));
    }();
    return *key;
}

}  // namespace vo
