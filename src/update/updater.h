#pragma once
// The updater: asks the center's manifest whether a newer shell exists, downloads its package,
// checks the package's signature against the public key built into the shell, and installs it
// in place of the running bundle. One updater per check, each with its own request time limit.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "update/minisign.h"

namespace vo {

struct App;

// An update the manifest offers: a version newer than the running one, and where its signed
// package is.
struct UpdateOffer {
    std::string version;
    std::string url;
    std::string signature;  // the package's detached signature, Base64 text as the manifest gives it
};

// Called for every chunk of the package as it arrives: the chunk's length, and the length the
// response announced (nothing when it announced none).
using ChunkFn = std::function<void(uint64_t chunk, std::optional<uint64_t> content_length)>;

class Updater {
public:
    // An updater whose requests (the manifest, the package) each end after `limit`. The error
    // says why none can be made (no manifest address, an unreadable public key...).
    static Result<Updater> build(const App& app, std::chrono::seconds limit);

    // Asks the manifest. Nothing when no update is offered (204, a version not newer than the
    // running one); an error on a failed request or a reply that is not a usable manifest.
    Result<std::optional<UpdateOffer>> check() const;

    // Downloads the offer's package, calling on_chunk as it arrives, and returns its bytes
    // once the signature verifies; an error for a status outside 2xx, a network failure, the
    // time limit or a signature that does not verify.
    Result<std::string> download(const UpdateOffer& offer, const ChunkFn& on_chunk) const;

    // Replaces the running bundle with the package's; on an error the old bundle is left whole.
    Status install(const std::string& package) const;

private:
    Updater(const App& app, std::chrono::seconds limit) : app_(&app), limit_(limit) {}
    const App* app_;
    std::chrono::seconds limit_;
    std::string manifest_url_;  // the configured address with this shell's target, arch and version
    PublicKey key_;
};

}  // namespace vo
