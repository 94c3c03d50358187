#pragma once
// The updater: asks the center's manifest whether a newer shell exists, downloads its package,
// checks the package's signature against the public key built into the shell, and installs it
// in place of the running bundle. One updater per start, made from the shell's update context;
// each request names its own time limit.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/minisign.h"
#include "core/result.h"
#include "core/unique_fd.h"
#include "update/free_space.h"
#include "update/package_download.h"
#include "update/update_context.h"

namespace vo {

// An update the manifest offers: a version newer than the running one, and where its signed
// package is.
struct UpdateOffer {
    std::string version;
    std::string url;
    std::string signature;  // the package's detached signature, Base64 text as the manifest gives it
    std::optional<uint64_t> size{};           // the package's bytes, when the manifest says
    std::optional<uint64_t> unpacked_size{};  // the bundle's bytes once unpacked, when the manifest says
};

// A downloaded package: a file beside the bundle, removed when this goes, and held open from
// its download to its install, so that the bytes unpacked are the bytes whose signature was
// checked, whatever happens to the name meanwhile.
class PackageFile {
public:
    PackageFile(std::filesystem::path path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
    PackageFile(PackageFile&& other) noexcept : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)) {}
    PackageFile& operator=(PackageFile&&) = delete;
    ~PackageFile();
    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_.get(); }

private:
    std::filesystem::path path_;
    UniqueFd fd_;
};

// The trusted comment a release signs: the product, the version and the target-arch, as in
// "morvessin 0.1.44 linux-x86_64".
std::string release_comment(std::string_view version, std::string_view target, std::string_view arch);

class Updater {
public:
    // The updater of this context. The error says why none can be made (no manifest address,
    // an unreadable public key...).
    static Result<Updater> build(UpdateContext context);

    // Asks the manifest, the request ending after `limit`. Nothing when no update is offered
    // (204, a version not newer than the running one); an error on a failed request or a reply
    // that is not a usable manifest.
    Result<std::optional<UpdateOffer>> check(std::chrono::seconds limit) const;

    // Downloads the offer's package into a file beside the bundle (see package_download.h: a
    // broken link is resumed, tries and waits end after `limit`), telling `progress` how far it
    // is, and returns it once the signature over the whole file verifies and its trusted comment
    // names this release (the offer's version, this build's target and arch); an error for a
    // status outside 2xx, a link that stays broken, the time limit, too little room on the disk
    // (then `no_room`, when given, says how much is needed) or a signature that does not do
    // both. Once `cancel` is set (when given), the download ends at once with an error, whether
    // bytes are arriving or not.
    Result<PackageFile> download(const UpdateOffer& offer, std::chrono::seconds limit, const ProgressFn& progress,
                                 const std::atomic<bool>* cancel = nullptr,
                                 std::optional<NoRoom>* no_room = nullptr) const;

    // Removes a part of a package kept beside the bundle by an earlier download: for a start
    // that was told there is no update, nothing will resume it.
    void forget_download() const;

    // Whether the running bundle may be replaced at all (see check_installable).
    Status installable() const;

    // Replaces the running bundle with the package's, which must hold `version`; on an error
    // the old bundle is left whole.
    Status install(const PackageFile& package, const std::string& version) const;

private:
    explicit Updater(UpdateContext context) : context_(std::move(context)) {}
    // The package's file beside the bundle, and the record of what it holds beside that.
    std::filesystem::path download_file() const;
    std::filesystem::path download_record() const;
    UpdateContext context_;
    std::string manifest_url_;  // the configured address with this shell's target, arch and version
    PublicKey key_;
};

}  // namespace vo
