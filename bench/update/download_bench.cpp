// One package download through the updater's HTTPS client, for bench/run.sh to time against
// curl fetching the same file from the same loopback server into a file of its own.
//
//   vo_bench_download URL FILE   writes the body to FILE piece by piece as the updater writes
//                                its package, and prints the number of bytes received; exit 1
//                                on an error
//
// No fsync: the updater's flush before the signature check is a disk's pace, not the client's,
// and curl makes none either.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/command_table.h"
#include "core/file_write.h"
#include "core/shell_config.h"
#include "core/unique_fd.h"
#include "update/http_get.h"

int main(int argc, char** argv) {
    using namespace vo;
    if (argc != 3) {
        std::fprintf(stderr, "usage: vo_bench_download URL FILE\n");
        return 2;
    }
    auto config = load_embedded_config(command_names());
    if (!config) {
        std::fprintf(stderr, "vo_bench_download: %s\n", config.error().c_str());
        return 1;
    }
    UniqueFd fd{::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    if (!fd) {
        std::fprintf(stderr, "vo_bench_download: %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    uint64_t received = 0;
    HttpGet request{argv[1], "application/octet-stream", std::chrono::minutes(5), 1ull << 30,
                    [&](uint64_t chunk, std::optional<uint64_t>) { received += chunk; }, nullptr};
    request.sink = [&](std::string_view piece) { return write_all(fd.get(), piece) == 0; };
    auto reply = http_get(request, TlsTrust{config->dev_build, config->domain, config->dev_cert_pem});
    fd.reset();
    if (!reply) {
        std::fprintf(stderr, "vo_bench_download: %s\n", reply.error().c_str());
        return 1;
    }
    if (reply->status < 200 || reply->status > 299) {
        std::fprintf(stderr, "vo_bench_download: status %ld\n", reply->status);
        return 1;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(received));
    return 0;
}
