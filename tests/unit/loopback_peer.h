#pragma once
// A scripted TCP peer on 127.0.0.1: answers each connection with what the test says, records
// the requests it received, and can hold a connection open or stream without end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listen.h"

namespace vo::testing {

class LoopbackPeer {
public:
    // What to do with one connection, given its request text.
    struct Answer {
        std::string bytes;          // written after the request was read
        bool hold_open = false;     // keep the connection open until the peer is destroyed
        bool stream_forever = false;  // after bytes, keep writing until the reader gives up
        std::chrono::milliseconds trickle_every{0};  // non-zero: bytes one at a time, this far apart
    };
    using Script = std::function<Answer(const std::string& request)>;

    explicit LoopbackPeer(Script script) : script_(std::move(script)) {
        listen_fd_ = listen_on_loopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    // An answer of the full reply text and a close.
    static Script replying(std::string reply) {
        return [reply](const std::string&) { return Answer{reply}; };
    }
    ~LoopbackPeer() {
        stop_ = true;
        thread_.join();
        ::close(listen_fd_);
    }

    uint16_t port() const { return port_; }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> g(m_);
        return requests_;
    }

    // A loopback port with nothing listening on it (bound once, then released).
    static uint16_t dead_port() {
        uint16_t port = 0;
        ::close(bind_loopback(port));
        return port;
    }

private:
    bool readable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }

    void serve() {
        std::vector<int> held;
        while (!stop_) {
            if (!readable(listen_fd_, 20)) continue;
            int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos && readable(c, 2000)) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> g(m_);
                requests_.push_back(request);
            }
            Answer a = script_(request);
            if (a.trickle_every.count() > 0)
                trickle(c, a.bytes, a.trickle_every);
            else
                send_all(c, a.bytes);
            if (a.stream_forever) {
                std::string chunk(65536, 'x');
                while (!stop_ && send_all(c, chunk)) {
                }
            }
            if (a.hold_open)
                held.push_back(c);
            else
                ::close(c);
        }
        for (int c : held) ::close(c);
    }

    // Stops early when the peer is destroyed or the reader has gone.
    void trickle(int fd, const std::string& s, std::chrono::milliseconds every) {
        for (char byte : s) {
            for (auto waited = std::chrono::milliseconds(0); waited < every && !stop_; waited += std::chrono::milliseconds(10))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (stop_ || !send_all(fd, std::string(1, byte))) return;
        }
    }

    static bool send_all(int fd, const std::string& s) {
        size_t off = 0;
        while (off < s.size()) {
            ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += static_cast<size_t>(n);
        }
        return true;
    }

    Script script_;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace vo::testing
