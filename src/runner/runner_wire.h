#pragma once
// The wire rules of the runner link, apart from who calls it: the port file, the request text,
// one bounded loopback exchange and the rules a reply must meet to count.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vo {

namespace fs = std::filesystem;

// Port used when the runner's port file gives none.
inline constexpr uint16_t kDefaultRunnerPort = 50326;
// The largest reply accepted. The runner's replies are a few bytes of JSON; anything on the port
// that keeps sending past this is not the runner and must not fill the shell's memory.
inline constexpr size_t kMaxRunnerReplyBytes = 1024 * 1024;
// The port file the runner writes in the data directory.
inline constexpr const char* kRunnerPortFile = "config.json";

// The port named by the port file's text: the low 16 bits of a non-negative integer "cong",
// else the default port.
uint16_t port_from_config_text(std::string_view text);

// The port from config.json in the data directory (missing or unreadable: the default port).
uint16_t runner_port(const fs::path& data_dir);

// The exact request bytes for a method, a path and the shell key.
std::string runner_request(std::string_view method, std::string_view path, std::string_view key);

// The body of a reply that counts (valid UTF-8, a blank line after the head, " 200 " in the
// first line); nothing otherwise.
std::optional<std::string> reply_body(std::string_view reply);

// Decides, on the connected socket and before a byte is sent, whether the far end may have the
// request; false ends the exchange with nothing sent.
using PeerCheck = std::function<bool(int connected_fd)>;

// Sends the request to 127.0.0.1:port and reads until the peer closes. The timeout bounds the
// exchange as a whole (connect, check, write and every read); a read error, the deadline, a
// refused peer or a reply above max_bytes gives nothing.
std::optional<std::string> loopback_exchange(uint16_t port, std::string_view request, int timeout_seconds,
                                             const PeerCheck& may_send = nullptr,
                                             size_t max_bytes = kMaxRunnerReplyBytes);

// Parses JSON read from the runner's files and replies; a discarded value when the text is no
// JSON. A leading byte-order mark is no JSON either: the library would skip it, the runner's
// texts do not allow one.
nlohmann::json parse_runner_json(std::string_view text);

// A member of a JSON object that is a non-negative integer; nothing for anything else.
std::optional<uint64_t> unsigned_member(const nlohmann::json& j, const char* key);

}  // namespace vo
