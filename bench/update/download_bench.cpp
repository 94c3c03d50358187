// One package download through the updater's HTTPS client, for bench/run.sh to time against
// curl fetching the same file from the same loopback server.
//
//   vo_bench_download URL     prints the number of bytes received; exit 1 on an error
#include <chrono>
#include <cstdio>

#include "core/shell_config.h"
#include "update/http_get.h"

int main(int argc, char** argv) {
    using namespace vo;
    if (argc != 2) {
        std::fprintf(stderr, "usage: vo_bench_download URL\n");
        return 2;
    }
    auto config = load_embedded_config();
    if (!config) {
        std::fprintf(stderr, "vo_bench_download: %s\n", config.error().c_str());
        return 1;
    }
    uint64_t received = 0;
    HttpGet request{argv[1], "application/octet-stream", std::chrono::minutes(5), 1ull << 30,
                    [&](uint64_t chunk, std::optional<uint64_t>) { received += chunk; }};
    auto reply = http_get(request, TlsTrust{config->dev_build, config->domain, config->dev_cert_pem});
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
