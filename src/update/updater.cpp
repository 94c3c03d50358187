#include "update/updater.h"

#include "core/app.h"
#include "platform/target.h"
#include "update/bundle_install.h"
#include "update/http_get.h"
#include "update/manifest.h"

namespace vo {
namespace {

// A manifest is a few hundred bytes; a package is the whole bundle, Node included.
constexpr uint64_t kMaxManifest = 1ull << 20;
constexpr uint64_t kMaxPackage = 1ull << 30;

void replace_all(std::string& s, std::string_view from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

TlsTrust trust_of(const ShellConfig& c) { return TlsTrust{c.dev_build, c.domain, c.dev_cert_pem}; }

}  // namespace

Result<Updater> Updater::build(const App& app, std::chrono::seconds limit) {
    const UpdaterConfig& c = app.config.updater;
    if (c.manifest_url.empty()) return err("updater: no manifest address");
    auto key = parse_public_key(c.public_key);
    if (!key) return err("updater: " + key.error());
    Updater u(app, limit);
    u.key_ = *key;
    u.manifest_url_ = c.manifest_url;
    replace_all(u.manifest_url_, "{{target}}", app.target.update_target_name());
    replace_all(u.manifest_url_, "{{arch}}", app.target.arch_name());
    replace_all(u.manifest_url_, "{{current_version}}", app.config.identity.version);
    return u;
}

Result<std::optional<UpdateOffer>> Updater::check() const {
    HttpGet request{manifest_url_, "application/json", limit_, kMaxManifest, nullptr};
    auto reply = http_get(request, trust_of(app_->config));
    if (!reply) return err("manifest: " + reply.error());
    return read_manifest(reply->status, reply->body, app_->config.identity.version,
                         app_->target.update_platform_keys());
}

Result<std::string> Updater::download(const UpdateOffer& offer, const ChunkFn& on_chunk) const {
    HttpGet request{offer.url, "application/octet-stream", limit_, kMaxPackage, on_chunk};
    auto reply = http_get(request, trust_of(app_->config));
    if (!reply) return err("download: " + reply.error());
    if (reply->status < 200 || reply->status > 299) return err("download: status " + std::to_string(reply->status));
    if (auto ok = verify_signature(reply->body, offer.signature, key_); !ok) return err("download: " + ok.error());
    return std::move(reply->body);
}

Status Updater::install(const std::string& package) const {
    auto exe = app_->target.executable_path();
    if (!exe) return err("install: no executable path: " + exe.error());
    fs::path bundle = app_->target.bundle_dir(*exe);
    return install_bundle(package, bundle, exe->lexically_relative(bundle));
}

}  // namespace vo
