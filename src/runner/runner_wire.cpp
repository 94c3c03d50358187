#include "runner/runner_wire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "core/text.h"

namespace vo {
namespace {

// Closes the socket on every way out.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

bool connect_within(int fd, uint16_t port, int timeout_seconds) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
    if (errno != EINPROGRESS) return false;
    pollfd p{fd, POLLOUT, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeout_seconds * 1000);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) return false;
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0 || so_error != 0) return false;
    return true;
}

bool set_blocking_with_timeouts(int fd, int timeout_seconds) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
    timeval tv{timeout_seconds, 0};
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
           ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

}  // namespace

uint16_t port_from_config_text(std::string_view text) {
    if (!is_valid_utf8(text)) return kDefaultRunnerPort;
    auto j = parse_runner_json(text);
    if (j.is_discarded()) return kDefaultRunnerPort;
    if (auto cong = unsigned_member(j, "cong")) return static_cast<uint16_t>(*cong & 0xFFFF);
    return kDefaultRunnerPort;
}

uint16_t runner_port(const fs::path& data_dir) {
    std::ifstream in(data_dir / kRunnerPortFile, std::ios::binary);
    if (!in) return kDefaultRunnerPort;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return kDefaultRunnerPort;
    return port_from_config_text(ss.str());
}

std::string runner_request(std::string_view method, std::string_view path, std::string_view key) {
    std::string r;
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
    if (first.find(" 200 ") == std::string_view::npos) return std::nullopt;
    return std::string(reply.substr(sep + 4));
}

std::optional<std::string> loopback_exchange(uint16_t port, std::string_view request, int timeout_seconds,
                                             size_t max_bytes) {
    if (timeout_seconds <= 0) return std::nullopt;
    Socket s;
    s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s.fd < 0) return std::nullopt;
    if (!connect_within(s.fd, port, timeout_seconds)) return std::nullopt;
    if (!set_blocking_with_timeouts(s.fd, timeout_seconds)) return std::nullopt;

    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = ::send(s.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        sent += static_cast<size_t>(n);
    }

    std::string reply;
    char buf[16384];
    for (;;) {
        ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;  // includes the read timeout
        if (n == 0) break;
        if (reply.size() + static_cast<size_t>(n) > max_bytes) return std::nullopt;
        reply.append(buf, static_cast<size_t>(n));
    }
    return reply;
}

nlohmann::json parse_runner_json(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, false);
}

std::optional<uint64_t> unsigned_member(const nlohmann::json& j, const char* key) {
    if (!j.is_object()) return std::nullopt;
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<uint64_t>();
}

}  // namespace vo
