#pragma once
// The updater's world for tests: a development build on morvessin.localhost whose manifest is
// served by a TlsPeer, a fresh update key pair, and a bundle folder the updater may replace.
#include <sys/stat.h>

#include "package_signing.h"
#include "runner_fixture.h"
#include "tls_peer.h"
#include "update/minisign.h"
#include "update/updater.h"

namespace vo::testing {

class UpdateFixture : public AppFixture {
protected:
    UpdateFixture() {
        config_.domain = "morvessin.localhost";
        config_.default_origin = "https://app.morvessin.localhost";
        config_.dev_build = true;
        config_.dev_cert_pem = read_text(VO_SOURCE_DIR "/dev/tls/dev-cert.pem");
        config_.updater.public_key = to_base64(dev::public_key_file(key_));
        serve_manifest_at(peer_.origin());
        target_.exe = bundle() / "morvessin";
    }

    void serve_manifest_at(const std::string& origin) {
        config_.updater.manifest_url = origin + "/update/{{target}}/{{arch}}/{{current_version}}";
    }
    // What the peer answers next, to every request.
    void answer(std::string reply) {
        std::lock_guard<std::mutex> g(m_);
        next_ = TlsPeer::Answer{std::move(reply)};
    }
    // What the peer answers to a GET of one path, before the general answer.
    void route(const std::string& path, std::string reply) {
        std::lock_guard<std::mutex> g(m_);
        routes_[path] = std::move(reply);
    }
    void answer_nothing() {
        std::lock_guard<std::mutex> g(m_);
        next_ = TlsPeer::Answer{"", true};
    }
    Result<Updater> updater(std::chrono::seconds limit = std::chrono::seconds(15)) { return Updater::build(app, limit); }

    // The manifest's "signature" for bytes, signed with this test's key.
    std::string sign(const std::string& bytes, bool prehashed = true) const {
        return to_base64(dev::minisign_signature(bytes, key_, prehashed, "timestamp:1700000000\tfile:morvessin.tar.gz"));
    }

    fs::path bundle() const { return home() / "bundle"; }

    dev::SecretKey key_ = dev::generate_key();
    BundleTarget target_;
    App app{config_, target_, env_, paths_, shell_, state_, clock_, {"morvessin"}};
    std::mutex m_;
    TlsPeer::Answer next_{TlsPeer::reply(204, "")};
    std::map<std::string, std::string> routes_;
    TlsPeer peer_{[this](const std::string& request) {
        std::lock_guard<std::mutex> g(m_);
        for (const auto& [path, reply] : routes_)
            if (request.rfind("GET " + path + " ", 0) == 0) return TlsPeer::Answer{reply};
        return next_;
    }};
};

}  // namespace vo::testing
