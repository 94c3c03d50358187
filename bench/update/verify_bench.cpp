// One signature check of a package with the key built into the shell, for bench/run.sh to time
// against `minisign -V` on the same files.
//
//   vo_bench_verify PACKAGE SIGNATURE-FILE     exit 0 when the signature verifies, else 1
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "app/command_table.h"
#include "core/fd_read.h"
#include "core/minisign.h"
#include "core/shell_config.h"
#include "core/unique_fd.h"

namespace {

// The package as minisign sees it: the file's pages, without a copy into the heap first.
std::string_view map_file(const char* path) {
    vo::UniqueFd fd{::open(path, O_RDONLY | O_CLOEXEC)};
    if (!fd) return {};
    struct stat st {};
    void* p = ::fstat(fd.get(), &st) == 0 && st.st_size > 0
                  ? ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd.get(), 0)
                  : MAP_FAILED;
    if (p == MAP_FAILED) return {};
    return {static_cast<const char*>(p), static_cast<size_t>(st.st_size)};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vo;
    if (argc != 3) {
        std::fprintf(stderr, "usage: vo_bench_verify PACKAGE SIGNATURE-FILE\n");
        return 2;
    }
    auto config = load_embedded_config(command_names());
    if (!config) {
        std::fprintf(stderr, "vo_bench_verify: %s\n", config.error().c_str());
        return 1;
    }
    auto key = parse_public_key(config->updater.public_key);
    if (!key) {
        std::fprintf(stderr, "vo_bench_verify: %s\n", key.error().c_str());
        return 1;
    }
    std::string_view package = map_file(argv[1]);
    auto signature = read_file(argv[2]);
    if (package.empty() || !signature) {
        std::fprintf(stderr, "vo_bench_verify: cannot read the files\n");
        return 1;
    }
    if (auto ok = verify_signature(package, to_base64(*signature), *key); !ok) {
        std::fprintf(stderr, "vo_bench_verify: %s\n", ok.error().c_str());
        return 1;
    }
    return 0;
}
