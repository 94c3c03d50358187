#include "update/updater.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "core/app.h"
#include "core/file_write.h"
#include "core/os_error.h"
#include "core/target.h"
#include "core/text.h"
#include "core/unique_fd.h"
#include "update/bundle_install.h"
#include "update/http_get.h"
#include "update/manifest.h"
#include "update/pending_update.h"

namespace vo {
namespace {

// A manifest is a few hundred bytes; a package is the whole bundle, Node included.
constexpr uint64_t kMaxManifest = 1ull << 20;
constexpr uint64_t kMaxPackage = 1ull << 30;

TlsTrust trust_of(const ShellConfig& c) { return TlsTrust{c.dev_build, c.domain, c.dev_cert_pem}; }

}  // namespace

PackageFile::~PackageFile() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
}

std::string release_comment(std::string_view version, std::string_view target, std::string_view arch) {
    return "morvessin " + std::string(version) + " " + std::string(target) + "-" + std::string(arch);
}

Result<Updater> Updater::build(const App& app, std::chrono::seconds limit) {
    const UpdaterConfig& c = app.config.updater;
    if (c.manifest_url.empty()) return err("updater: no manifest address");
    auto key = parse_public_key(c.public_key);
    if (!key) return err("updater: " + key.error());
    Updater u(app, limit);
    u.key_ = *key;
    u.manifest_url_ = replace_all(c.manifest_url, "{{target}}", app.target.update_target_name());
    u.manifest_url_ = replace_all(u.manifest_url_, "{{arch}}", app.target.arch_name());
    u.manifest_url_ = replace_all(u.manifest_url_, "{{current_version}}", app.config.identity.version);
    return u;
}

Result<std::optional<UpdateOffer>> Updater::check() const {
    HttpGet request{manifest_url_, "application/json", limit_, kMaxManifest, nullptr, nullptr};
    auto reply = http_get(request, trust_of(app_->config));
    if (!reply) return err("manifest: " + reply.error());
    return read_manifest(reply->status, reply->body, app_->config.identity.version,
                         app_->target.update_platform_keys());
}

Result<fs::path> Updater::bundle() const {
    auto exe = app_->target.executable_path();
    if (!exe) return err("no executable path: " + exe.error());
    return app_->target.bundle_dir(*exe);
}

Status Updater::installable() const {
    auto dir = bundle();
    if (!dir) return err(dir.error());
    return check_installable(*dir, app_->config.identity.identifier);
}

Result<PackageFile> Updater::download(const UpdateOffer& offer, const ChunkFn& on_chunk) const {
    auto dir = bundle();
    if (!dir) return err("download: " + dir.error());
    // Beside the bundle: the package is as large as the bundle, and unpacks on the same disk.
    std::string tmpl = (dir->parent_path() / ("." + dir->filename().string() + ".download-XXXXXX")).string();
    UniqueFd out{::mkstemp(tmpl.data())};
    if (!out) return err("download: cannot make a file beside the bundle: " + os_error_text(errno));
    PackageFile file{fs::path(tmpl)};

    HttpGet request{offer.url, "application/octet-stream", limit_, kMaxPackage, on_chunk, nullptr};
    request.sink = [&](std::string_view piece) { return write_all(out.get(), piece) == 0; };
    auto reply = http_get(request, trust_of(app_->config));
    if (!reply) return err("download: " + reply.error());
    if (reply->status < 200 || reply->status > 299) return err("download: status " + std::to_string(reply->status));
    if (::fsync(out.get()) != 0) return err("download: " + os_error_text(errno));

    auto comment = verify_file_signature(file.path(), offer.signature, key_);
    if (!comment) return err("download: " + comment.error());
    // A valid signature alone would let an old package pass for a newer version, or one made for
    // another system: the signed comment must name this very release.
    const std::string wanted = release_comment(offer.version, app_->target.update_target_name(), app_->target.arch_name());
    if (*comment != wanted) return err("download: the package is signed as \"" + *comment + "\", not \"" + wanted + "\"");
    return file;
}

Status Updater::install(const fs::path& package, const std::string& version) const {
    auto exe = app_->target.executable_path();
    if (!exe) return err("install: no executable path: " + exe.error());
    fs::path dir = app_->target.bundle_dir(*exe);
    InstallRequest request{package,
                           dir,
                           exe->lexically_relative(dir),
                           app_->config.identity.identifier,
                           version,
                           app_->config.identity.version,
                           pending_update_path(app_->paths)};
    return install_bundle(request);
}

}  // namespace vo
