#pragma once
// Fetching the update package over a link that may break: the package grows in a file beside
// the bundle, a broken transfer resumes where it stopped (Range with If-Range, so a package that
// changed on the server is fetched again whole), tries are spaced 2, 4, 8 and 16 s apart, and a
// part kept from an earlier start is resumed only while the server still has the same package.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "core/unique_fd.h"
#include "update/free_space.h"
#include "update/http_get.h"

namespace vo {

class Clock;

// How far the package is: the bytes of it on disk, and its whole size when known. The count
// goes back to 0 only when the package has to be fetched again from its start.
using ProgressFn = std::function<void(uint64_t downloaded, std::optional<uint64_t> total)>;

inline constexpr int kDownloadTries = 5;

struct PackageDownload {
    std::string url;
    std::filesystem::path file;            // the package as it grows
    std::filesystem::path validator_file;  // beside it: the address, validator and size of what it holds
    std::optional<uint64_t> size;          // the package's size, when the manifest announced it
    std::optional<uint64_t> unpacked_size; // the bundle's, when the manifest announced it
    std::chrono::seconds limit{600};       // every try and wait together
    uint64_t max_size = 0;                 // a larger package is refused
    ProgressFn progress;
    const std::atomic<bool>* cancel = nullptr;  // set: the download ends within moments
    FreeSpaceFn free_space;
    Clock* clock = nullptr;
};

// The open file holding the whole package. On an error the part fetched so far is kept for the
// next start when the server named a validator for it, and removed otherwise; `no_room` (when
// given) is set when the update does not fit on the disk, which is found before any of the
// package is fetched.
Result<UniqueFd> download_package(const PackageDownload& d, const TlsTrust& trust,
                                  std::optional<NoRoom>* no_room = nullptr);

}  // namespace vo
