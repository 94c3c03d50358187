#include "update/updater.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "core/file_write.h"
#include "core/os_error.h"
#include "core/text.h"
#include "core/unique_fd.h"
#include "update/bundle_install.h"
#include "update/http_get.h"
#include "update/manifest.h"
#include "update/pending_update.h"

namespace vo {

namespace fs = std::filesystem;

namespace {

// A manifest is a few hundred bytes; a package is the whole bundle, Node included.
constexpr uint64_t kMaxManifest = 1ull << 20;
constexpr uint64_t kMaxPackage = 1ull << 30;


}  // namespace

PackageFile::~PackageFile() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
}

std::string release_comment(std::string_view version, std::string_view target, std::string_view arch) {
    return "morvessin " + std::string(version) + " " + std::string(target) + "-" + std::string(arch);
}

Result<Updater> Updater::build(UpdateContext context) {
    const UpdaterConfig& c = context.config;
    if (c.manifest_url.empty()) return err("updater: no manifest address");
    auto key = parse_public_key(c.public_key);
    if (!key) return err("updater: " + key.error());
    std::string url = replace_all(c.manifest_url, "{{target}}", context.target);
    url = replace_all(url, "{{arch}}", context.arch);
    url = replace_all(url, "{{current_version}}", context.version);
    Updater u(std::move(context));
    u.key_ = *key;
    u.manifest_url_ = std::move(url);
    return u;
}

Result<std::optional<UpdateOffer>> Updater::check(std::chrono::seconds limit) const {
    HttpGet request{manifest_url_, "application/json", limit, kMaxManifest, nullptr, nullptr};
    auto reply = http_get(request, context_.trust);
    if (!reply) return err("manifest: " + reply.error());
    return read_manifest(reply->status, reply->body, context_.version, context_.platform_keys);
}

Status Updater::installable() const {
    if (!context_.bundle) return err(context_.bundle.error());
    return check_installable(context_.bundle->dir, context_.identifier);
}

Result<PackageFile> Updater::download(const UpdateOffer& offer, std::chrono::seconds limit,
                                      const ChunkFn& on_chunk, const std::atomic<bool>* cancel) const {
    if (!context_.bundle) return err("download: " + context_.bundle.error());
    const fs::path& dir = context_.bundle->dir;
    // Beside the bundle: the package is as large as the bundle, and unpacks on the same disk.
    std::string tmpl = (dir.parent_path() / ("." + dir.filename().string() + ".download-XXXXXX")).string();
    UniqueFd fd{::mkostemp(tmpl.data(), O_CLOEXEC)};
    if (!fd) return err("download: cannot make a file beside the bundle: " + os_error_text(errno));
    PackageFile file{fs::path(tmpl), std::move(fd)};
    const int out = file.fd();

    HttpGet request{offer.url, "application/octet-stream", limit, kMaxPackage, on_chunk, nullptr, cancel};
    request.sink = [&](std::string_view piece) { return write_all(out, piece) == 0; };
    auto reply = http_get(request, context_.trust);
    if (!reply) return err("download: " + reply.error());
    if (reply->status < 200 || reply->status > 299) return err("download: status " + std::to_string(reply->status));
    if (::fsync(out) != 0) return err("download: " + os_error_text(errno));

    auto comment = verify_fd_signature(out, offer.signature, key_);
    if (!comment) return err("download: " + comment.error());
    // A valid signature alone would let an old package pass for a newer version, or one made for
    // another system: the signed comment must name this very release.
    const std::string wanted = release_comment(offer.version, context_.target, context_.arch);
    if (*comment != wanted) return err("download: the package is signed as \"" + *comment + "\", not \"" + wanted + "\"");
    return file;
}

Status Updater::install(const PackageFile& package, const std::string& version) const {
    if (!context_.bundle) return err("install: " + context_.bundle.error());
    const BundlePlace& bundle = *context_.bundle;
    InstallRequest request{package.path(),
                           package.fd(),
                           bundle.dir,
                           bundle.executable.lexically_relative(bundle.dir),
                           context_.identifier,
                           version,
                           context_.version,
                           context_.pending_file};
    return install_bundle(request);
}

}  // namespace vo
