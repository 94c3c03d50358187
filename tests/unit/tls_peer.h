#pragma once
// A scripted HTTPS server on 127.0.0.1 with the development certificate (dev/tls/), for the
// updater's tests: answers each request with what the test says, or holds the connection open
// without a word.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listen.h"

namespace vo::testing {

class TlsPeer {
public:
    struct Answer {
        std::string bytes;       // the whole HTTP reply
        bool hold_open = false;  // answer nothing and keep the connection until the peer ends
    };
    using Script = std::function<Answer(const std::string& request)>;

    explicit TlsPeer(Script script) : script_(std::move(script)) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(ctx_, VO_SOURCE_DIR "/dev/tls/dev-cert.pem");
        SSL_CTX_use_PrivateKey_file(ctx_, VO_SOURCE_DIR "/dev/tls/dev-key.pem", SSL_FILETYPE_PEM);
        listen_fd_ = listen_on_loopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~TlsPeer() {
        stop_ = true;
        thread_.join();
        ::close(listen_fd_);
        SSL_CTX_free(ctx_);
    }

    // A complete reply with a status line, headers and a body (Content-Length announced unless
    // `announce_length` is false).
    static std::string reply(int status, const std::string& body, const std::string& type = "application/json",
                             bool announce_length = true, const std::string& extra_headers = "") {
        std::string r = "HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\nContent-Type: " + type +
                        "\r\n" + extra_headers;
        if (announce_length) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return r + "\r\n" + body;
    }

    uint16_t port() const { return port_; }
    // "https://<host>:<port>" for a host name that resolves to loopback.
    std::string origin(const std::string& host = "app.morvessin.localhost") const {
        return "https://" + host + ":" + std::to_string(port_);
    }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> g(m_);
        return requests_;
    }

private:
    void serve() {
        std::vector<std::pair<int, SSL*>> held;
        while (!stop_) {
            pollfd p{listen_fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            timeval tv{2, 0};  // a client that stalls cannot stall the peer for long
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            SSL* ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, c);
            std::string request;
            if (SSL_accept(ssl) == 1) {
                char buf[4096];
                while (request.find("\r\n\r\n") == std::string::npos) {
                    int n = SSL_read(ssl, buf, sizeof buf);
                    if (n <= 0) break;
                    request.append(buf, static_cast<size_t>(n));
                }
            }
            if (request.empty()) {  // the client refused the handshake or sent nothing
                SSL_free(ssl);
                ::close(c);
                continue;
            }
            {
                std::lock_guard<std::mutex> g(m_);
                requests_.push_back(request);
            }
            Answer a = script_(request);
            if (a.hold_open) {
                held.emplace_back(c, ssl);
                continue;
            }
            for (size_t off = 0; off < a.bytes.size();) {
                int n = SSL_write(ssl, a.bytes.data() + off, static_cast<int>(a.bytes.size() - off));
                if (n <= 0) break;
                off += static_cast<size_t>(n);
            }
            SSL_shutdown(ssl);
            SSL_free(ssl);
            ::close(c);
        }
        for (auto [c, ssl] : held) {
            SSL_free(ssl);
            ::close(c);
        }
    }

    Script script_;
    SSL_CTX* ctx_ = nullptr;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace vo::testing
