/*
 * Handles the shell's side of the runner wire: reading the runner's port, building a one-shot
 * HTTP/1.0 request, exchanging it over a nonblocking loopback socket under one deadline, and
 * picking the body out of a 200 reply. Every wait goes through ready_before, which polls until the
 * deadline. Connect, peer check, send and read run in that order, so when a check is given the key
 * leaves only after it passes.
 */
#include "runner/runner_wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "core/fd_read.h"
#include "core/text.h"
#include "core/unique_fd.h"

namespace vo {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// Waits until fd is ready for events or the deadline passes; true when ready.
bool ready_before(int fd, short events, SteadyTime deadline) {
    for (;;) {
        // The time left is recomputed after each interrupt and rounded up, so 0.4 ms left still
        // waits 1 ms instead of spinning with 0.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, events, 0};
        int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        // Any event counts here, errors and hang-ups too; the caller's next step reports the
        // failure.
        if (rc > 0) return true;
        if (rc == 0 || errno != EINTR) return false;
    }
}

bool connect_before(int fd, uint16_t port, SteadyTime deadline) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
    // An interrupted connect goes on in the background, as one in progress does.
    if (errno != EINPROGRESS && errno != EINTR) return false;
    if (!ready_before(fd, POLLOUT, deadline)) return false;
    int so_error = 0;
    socklen_t len = sizeof so_error;
    // Readiness alone does not tell whether the connect succeeded; SO_ERROR holds its result.
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) == 0 && so_error == 0;
}

bool send_before(int fd, std::string_view bytes, SteadyTime deadline) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ready_before(fd, POLLOUT, deadline)) continue;
        return false;
    }
    return true;
}

}  // namespace

uint16_t port_from_config_text(std::string_view text) {
    if (!is_valid_utf8(text)) return kDefaultRunnerPort;
    auto j = parse_runner_json(text);
    if (j.is_discarded()) return kDefaultRunnerPort;
    // Only a non-negative integer counts, and only its low 16 bits are kept: 70000 gives 4464.
    if (auto cong = unsigned_member(j, "cong")) return static_cast<uint16_t>(*cong & 0xFFFF);
    return kDefaultRunnerPort;
}

uint16_t runner_port(const fs::path& data_dir) {
    auto text = read_file(data_dir / kRunnerPortFile);
    if (!text) return kDefaultRunnerPort;
    return port_from_config_text(*text);
}

std::string runner_request(std::string_view method, std::string_view path, std::string_view key) {
    std::string r;
    // The request is HTTP/1.0 with no keep-alive header; loopback_exchange reads until the peer
    // closes the connection.
    r.append(method).append(" ").append(path).append(" HTTP/1.0\r\nHost: 127.0.0.1\r\nx-vx-vo: ");
    r.append(key).append("\r\nContent-Length: 0\r\n\r\n");
    return r;
}

std::optional<std::string> reply_body(std::string_view reply) {
    if (!is_valid_utf8(reply)) return std::nullopt;
    size_t sep = reply.find("\r\n\r\n");
    if (sep == std::string_view::npos) return std::nullopt;
    std::string_view head = reply.substr(0, sep);
    std::string_view first = head.substr(0, head.find('\n'));
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    // Only the status line is searched: "HTTP/1.1 200 OK" passes, while a status line ending at
    // "200" has no space after it and yields nothing.
    if (first.find(" 200 ") == std::string_view::npos) return std::nullopt;
    return std::string(reply.substr(sep + 4));
}

std::optional<std::string> loopback_exchange(uint16_t port, std::string_view request, int timeout_seconds,
                                             const PeerCheck& may_send, size_t max_bytes) {
    if (timeout_seconds <= 0) return std::nullopt;
    // One deadline for the whole exchange: a peer that trickles a byte now and then must not
    // stretch it, whatever thread is waiting.
    const SteadyTime deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    UniqueFd s{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (!s) return std::nullopt;
    if (!connect_before(s.get(), port, deadline)) return std::nullopt;
    // The check runs on the connected socket before any byte, the key included, is sent.
    if (may_send && !may_send(s.get())) return std::nullopt;
    if (!send_before(s.get(), request, deadline)) return std::nullopt;

    std::string reply;
    char buf[16384];
    for (;;) {
        ssize_t n = ::recv(s.get(), buf, sizeof buf, 0);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && ready_before(s.get(), POLLIN, deadline)) continue;
            return std::nullopt;  // a read error or the deadline: what was read counts for nothing
        }
        // A reply longer than max_bytes is dropped whole rather than cut short.
        if (reply.size() + static_cast<size_t>(n) > max_bytes) return std::nullopt;
        reply.append(buf, static_cast<size_t>(n));
    }
    return reply;
}

nlohmann::json parse_runner_json(std::string_view text) {
    // Text starting with these three bytes is refused as discarded rather than parsed.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") return nlohmann::json(nlohmann::json::value_t::discarded);
    // With no callback and exceptions off, bad JSON gives a discarded value instead of throwing.
    return nlohmann::json::parse(text, nullptr, false);
}

std::optional<uint64_t> unsigned_member(const nlohmann::json& j, const char* key) {
    if (!j.is_object()) return std::nullopt;
    auto it = j.find(key);
    // Negative numbers and floats such as 3.0 give nothing; 3 gives 3.
    if (it == j.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<uint64_t>();
}

}  // namespace vo
