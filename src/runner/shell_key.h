#pragma once
// The shell key: a random text the runner receives at launch and every request carries, so the
// runner can tell the shell that started it from anything else on the machine.
#include <cstdint>
#include <string>
#include <string_view>

namespace vo {

// Keyed SipHash with c compression and d finalization rounds (SipHash-1-3 keys the shell key).
uint64_t siphash(int c_rounds, int d_rounds, uint64_t k0, uint64_t k1, std::string_view message);

// The key text from its inputs: four SipHash-1-3 values of the time (16 bytes, little-endian)
// and the process id (4 bytes), the key's first half incremented after each value; each value
// as 16 lowercase hex digits.
std::string make_shell_key(uint64_t time_ns, uint32_t pid, uint64_t k0, uint64_t k1);

// The shell key: 64 lowercase hex digits, made once per process.
const std::string& shell_key();

}  // namespace vo
