#pragma once
// What the center learns about the machine it talks to: its name, a fingerprint and the
// hardware identifiers one by one. Read from the system on every call, never cached, hashed
// or combined; the shell itself decides nothing on these values.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vo {

class Target;
class Env;
class SystemProbe;

// The name used when neither the system nor the environment gives one.
inline constexpr const char* kNoMachineName = "may-khong-ten";

// A hardware identifier as the center receives it: trimmed, and nothing for the placeholders
// firmware reports when it has no value (empty, "0", "none", "default string" in any case).
std::optional<std::string> component_value(std::string_view raw);

// The machine's name (`ten_may`): the system's name trimmed, else COMPUTERNAME, else HOSTNAME
// (as set, untrimmed, when valid UTF-8), else "may-khong-ten".
std::string machine_name(const Target& target, const Env& env, SystemProbe& probe);

// The machine fingerprint (`dau_may`): the platform identifier as given, else the name.
std::string machine_fingerprint(const Target& target, const Env& env, SystemProbe& probe);

// The identifiers one by one (`dau_may_thanh_phan`): up to guid, mac, o_dia and so_may, in
// that key order, each through component_value.
nlohmann::ordered_json machine_components(const Target& target, const Env& env, SystemProbe& probe);

}  // namespace vo
