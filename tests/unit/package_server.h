#pragma once
// A package server for the updater's tests, on a TlsPeer: one package with a validator, ranges
// answered as a server should (or not, as told), replies cut short as told, bytes sent counted.
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "tls_peer.h"

namespace vo::testing {

// Serves one package at /pkg with an entity tag, honouring Range with If-Range as a server
// should (unless told not to), cutting replies short as told, and counting the body bytes sent.
class PackageServer {
public:
    struct State {
        std::string package;
        std::string etag = "\"v1\"";
        bool last_modified_only = false;  // a date instead of an entity tag
        bool no_validator = false;
        bool ignore_range = false;        // a whole reply to every request
        bool ignore_if_range = false;     // ranges of whatever it has now, with its own tag
        std::vector<double> cuts;         // the n-th reply stops after this share of its body
        uint64_t served = 0;              // body bytes sent
        // Applied after the n-th reply: what the server has from then on.
        std::vector<std::function<void(State&)>> then;
    };

    TlsPeer::Answer answer(const std::string& request) {
        std::lock_guard<std::mutex> g(m_);
        State& s = state_;
        const std::string validator = s.last_modified_only ? "Tue, 01 Dec 2026 10:00:00 GMT" : s.etag;
        std::smatch range, if_range;
        bool ranged = std::regex_search(request, range, std::regex("\r\nRange: bytes=(\\d+)-\r\n"));
        bool matches = std::regex_search(request, if_range, std::regex("\r\nIf-Range: ([^\r]*)\r\n")) &&
                       if_range[1] == validator;
        std::string headers;
        if (!s.no_validator) headers = (s.last_modified_only ? "Last-Modified: " : "ETag: ") + validator + "\r\n";
        std::string body = s.package;
        int status = 200;
        if (ranged && !s.ignore_range && (matches || s.ignore_if_range)) {
            const uint64_t from = std::stoull(range[1]);
            if (from >= s.package.size())
                return {TlsPeer::reply(416, "", "text/plain", true,
                                       "Content-Range: bytes */" + std::to_string(s.package.size()) + "\r\n")};
            status = 206;
            body = s.package.substr(from);
            headers += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(s.package.size() - 1) +
                       "/" + std::to_string(s.package.size()) + "\r\n";
        }
        std::string reply = TlsPeer::reply(status, body, "application/octet-stream", true, headers);
        if (!s.cuts.empty()) {
            // Headers announce the whole body; the connection closes part-way through it.
            const size_t keep = static_cast<size_t>(static_cast<double>(body.size()) * s.cuts.front());
            s.cuts.erase(s.cuts.begin());
            reply.resize(reply.size() - body.size() + keep);
            s.served += keep;
        } else {
            s.served += body.size();
        }
        if (!s.then.empty()) {
            auto change = std::move(s.then.front());
            s.then.erase(s.then.begin());
            change(s);
        }
        return {reply};
    }

    template <class F>
    void change(F f) {
        std::lock_guard<std::mutex> g(m_);
        f(state_);
    }
    uint64_t served() {
        std::lock_guard<std::mutex> g(m_);
        return state_.served;
    }

private:
    std::mutex m_;
    State state_;
};

}  // namespace vo::testing
