#pragma once
// A listening socket on 127.0.0.1 at a port the system picks, for the scripted test peers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace vo::testing {

// A socket bound to a free loopback port, not yet listening; its port goes to `port`.
inline int bind_loopback(uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// The listening socket; its port goes to `port`.
inline int listen_on_loopback(uint16_t& port) {
    int fd = bind_loopback(port);
    ::listen(fd, 16);
    return fd;
}

}  // namespace vo::testing
