// Asking the runner: one request per connection, and the liveness probe built on it.
#include <nlohmann/json.hpp>

#include "core/app.h"
#include "runner/runner_api.h"
#include "runner/runner_wire.h"

namespace vo {

std::optional<std::string> ask_runner(App& app, std::string_view method, std::string_view path, int timeout_seconds) {
    uint16_t port = runner_port(app.paths.data_dir());
    auto reply = loopback_exchange(port, runner_request(method, path, shell_key()), timeout_seconds);
    if (!reply) return std::nullopt;
    return reply_body(*reply);
}

std::optional<uint64_t> runner_alive(App& app) {
    if (auto body = ask_runner(app, "GET", "/vo/song", 3)) {
        auto j = parse_runner_json(*body);
        if (j.is_discarded()) return std::nullopt;
        uint64_t open = unsigned_member(j, "mo").value_or(0);
        app.state.open_profiles.store(open);
        return open;
    }
    app.state.open_profiles.store(kNoCount);
    if (ask_runner(app, "GET", "/may-nay", 3)) return kNoCount;
    return std::nullopt;
}

}  // namespace vo
