#pragma once
// The updater's world for tests: a development build on morvessin.localhost whose manifest is
// served by a TlsPeer, the development update key, and a marked bundle folder the updater may
// replace.
#include <fcntl.h>
#include <sys/stat.h>

#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/minisign.h"
#include "release_signing.h"
#include "bundle_target.h"
#include "loopback_peer.h"
#include "tls_peer.h"
#include "update/updater.h"

namespace vo::testing {

class UpdateFixture : public HomeFixture {
protected:
    UpdateFixture() {
        config_.domain = "morvessin.localhost";
        config_.default_origin = "https://app.morvessin.localhost";
        config_.dev_build = true;
        config_.dev_cert_pem = read_text(VO_SOURCE_DIR "/dev/tls/dev-cert.pem");
        config_.updater.public_key = to_base64(read_text(kDevPublicKey));
        serve_manifest_at(peer_.origin());
        target_.exe = bundle() / "morvessin";
        mark_bundle(bundle(), config_.identity.version);
    }

    // Makes the folder a bundle of this application holding `version`; with `files`, the names
    // its package shipped, as a bundle installed by the build or by an update lists them.
    void mark_bundle(const fs::path& folder, const std::string& version,
                     const std::optional<std::vector<std::string>>& files = std::nullopt) const {
        nlohmann::json marker{{"identifier", config_.identity.identifier}, {"version", version}};
        if (files) marker["files"] = *files;
        write_text(folder / "morvessin-bundle.json", marker.dump());
    }
    // The comment a release of `version` for this build signs.
    std::string comment_for(const std::string& version) const {
        return release_comment(version, target_.update_target_name(), target_.arch_name());
    }
    // The package bytes as a file away from the bundle, held open as a download holds it.
    const PackageFile& package_file(const std::string& bytes) {
        fs::path p = package_dir_.path() / ("package-" + std::to_string(packages_.size() + 1) + ".tar.gz");
        write_text(p, bytes);
        UniqueFd fd{::open(p.c_str(), O_RDONLY | O_CLOEXEC)};
        EXPECT_TRUE(fd) << p;
        return packages_.emplace_back(p, std::move(fd));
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
    // The time limit the tests' requests get.
    static constexpr std::chrono::seconds kLimit{15};
    // An updater of this shell as the fixture has it now.
    Result<Updater> updater() { return Updater::build(context()); }
    UpdateContext context() {
        UpdateContext c = update_context(config_, target_, paths_, clock_);
        if (free_space_) c.free_space = free_space_;
        return c;
    }

    // The manifest's "signature" for bytes, as the release of `version` signs them.
    std::string sign(const std::string& bytes, const std::string& version = "0.1.44") const {
        return to_base64(minisign_signature(bytes, comment_for(version)));
    }

    fs::path bundle() const { return home() / "bundle"; }
    // Every file under the folder that holds the bundle, with its content (links as "-> target").
    std::map<std::string, std::string> tree() const {
        std::map<std::string, std::string> t;
        for (auto it = fs::recursive_directory_iterator(home()); it != fs::recursive_directory_iterator(); ++it) {
            std::string rel = it->path().lexically_relative(home()).string();
            if (rel.rfind(".local", 0) == 0) continue;  // the shell's data folder
            if (it->is_symlink())
                t[rel] = "-> " + fs::read_symlink(it->path()).string();
            else if (it->is_regular_file())
                t[rel] = read_text(it->path());
            else
                t[rel] = "/";
        }
        return t;
    }

    FreeSpaceFn free_space_;  // set: stands for the disk's free space
    TempDir package_dir_;
    std::deque<PackageFile> packages_;
    BundleTarget target_;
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
