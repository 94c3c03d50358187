/*
 * Builds an Updater from an UpdateContext and uses it to check the manifest, download and verify a
 * package, and install it. build resolves the manifest address and public key once; check,
 * download and install then read the stored context. The partial download and its record sit under
 * fixed names in the bundle's parent folder, so a later try can find them. A PackageFile owns the
 * finished file and its descriptor and deletes the file when it goes, which includes every error
 * return after the download.
 */
#include "update/updater.h"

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
// Passed as the download's max_size; check bounds the manifest reply with kMaxManifest instead.
constexpr uint64_t kMaxPackage = 1ull << 30;


}  // namespace

// A moved-from PackageFile has an empty path, so only the last owner removes the file; a failed
// removal is ignored.
PackageFile::~PackageFile() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
}

// download compares this string for exact equality with the signed comment, so the spaces and the
// hyphen between target and arch must match.
std::string release_comment(std::string_view version, std::string_view target, std::string_view arch) {
    return "morvessin " + std::string(version) + " " + std::string(target) + "-" + std::string(arch);
}

// Fails before any network use when the address is empty or the key does not parse. Example:
// ".../{{target}}/{{arch}}" becomes ".../linux/x86_64".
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

// The reply body is bounded by kMaxManifest. Transport failures get the "manifest: " prefix, while
// the status and body go to read_manifest, which judges them against the running version and
// platform keys.
Result<std::optional<UpdateOffer>> Updater::check(std::chrono::seconds limit) const {
    HttpGet request{manifest_url_, "application/json", limit, kMaxManifest, nullptr, nullptr};
    auto reply = http_get(request, context_.trust);
    if (!reply) return err("manifest: " + reply.error());
    return read_manifest(reply->status, reply->body, context_.version, context_.platform_keys);
}

// Without a bundle, the reason stored in the context is returned.
Status Updater::installable() const {
    if (!context_.bundle) return err(context_.bundle.error());
    return check_installable(context_.bundle->dir, context_.identifier);
}

// Precondition: context_.bundle holds a value. Example: a bundle at /opt/app gives
// /opt/.app.download, and its record is /opt/.app.download.json.
fs::path Updater::download_file() const {
    // Beside the bundle: the package is as large as the bundle, and unpacks on the same disk.
    const fs::path& dir = context_.bundle->dir;
    return dir.parent_path() / ("." + dir.filename().string() + ".download");
}

fs::path Updater::download_record() const { return fs::path(download_file().string() + ".json"); }

// Does nothing without a bundle, since both names derive from the bundle's folder.
void Updater::forget_download() const {
    if (!context_.bundle) return;
    std::error_code ignored;
    fs::remove(download_file(), ignored);
    fs::remove(download_record(), ignored);
}

Result<PackageFile> Updater::download(const UpdateOffer& offer, std::chrono::seconds limit,
                                      const ProgressFn& progress, const std::atomic<bool>* cancel,
                                      std::optional<NoRoom>* no_room) const {
    if (!context_.bundle) return err("download: " + context_.bundle.error());
    // The clock is checked before any file is touched, since download_package is handed it.
    if (!context_.clock) return err("download: no clock");
    const fs::path file = download_file();
    PackageDownload d;
    d.url = offer.url;
    d.file = file;
    d.validator_file = download_record();
    d.size = offer.size;
    d.unpacked_size = offer.unpacked_size;
    d.limit = limit;
    d.max_size = kMaxPackage;
    d.progress = progress;
    d.cancel = cancel;
    // A context whose free_space was left empty falls back to free_bytes_at.
    d.free_space = context_.free_space ? context_.free_space : FreeSpaceFn(free_bytes_at);
    d.clock = context_.clock;
    auto fd = download_package(d, context_.trust, no_room);
    if (!fd) return err("download: " + fd.error());
    // From here the file is the package's: it goes with the PackageFile, whatever happens.
    PackageFile package{file, std::move(*fd)};
    const int out = package.fd();
    // If this fails, returning destroys package, which removes the file.
    if (::fsync(out) != 0) return err("download: " + os_error_text(errno));

    // The whole file is verified, whatever number of tries put it together.
    auto comment = verify_fd_signature(out, offer.signature, key_);
    // The signature covers the whole file read through the held descriptor, not the file reopened
    // by name.
    if (!comment) return err("download: " + comment.error());
    // A valid signature alone would let an old package pass for a newer version, or one made for
    // another system: the signed comment must name this very release.
    const std::string wanted = release_comment(offer.version, context_.target, context_.arch);
    // A mismatch also removes the file, through the PackageFile going out of scope.
    if (*comment != wanted) return err("download: the package is signed as \"" + *comment + "\", not \"" + wanted + "\"");
    return package;
}

Status Updater::install(const PackageFile& package, const std::string& version) const {
    if (!context_.bundle) return err("install: " + context_.bundle.error());
    const BundlePlace& bundle = *context_.bundle;
    // The executable is passed relative to the bundle folder, so /opt/app/bin/shell becomes
    // bin/shell. Both the new and the running version and the pending file go with it.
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
