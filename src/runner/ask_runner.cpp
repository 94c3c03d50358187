// Asking the runner: one request per connection, and the liveness probe built on it.
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <string>

#include "core/app.h"
#include "core/target.h"
#include "runner/runner_api.h"
#include "runner/runner_wire.h"

namespace vo {
namespace {

// The port and owner last refused, so that a taken port is logged once and not at every poll.
constexpr uint64_t kNoneRefused = ~0ULL;
std::atomic<uint64_t> last_refused{kNoneRefused};

// Whether the far end of a connection to the runner's port may have the shell key: anybody but
// another user of this machine, who could have bound the port before the runner did and would
// then use the key on the real runner.
bool key_may_go_to(App& app, uint16_t port, int connected_fd) {
    PeerOwner owner = app.target.loopback_peer_owner(connected_fd);
    if (owner.kind != PeerOwner::Kind::other_user) {
        last_refused.store(kNoneRefused);
        return true;
    }
    uint32_t uid = owner.uid.value_or(UINT32_MAX);
    uint64_t refused = (static_cast<uint64_t>(port) << 32) | uid;
    if (last_refused.exchange(refused) != refused) {
        std::string who = owner.uid ? "uid " + std::to_string(*owner.uid) : "chu khong ro";
        log_line(app, "cong may chay " + std::to_string(port) + " thuoc nguoi dung khac (" + who +
                          ") - khong gui khoa vo, coi nhu khong co may chay");
    }
    return false;
}

}  // namespace

std::optional<std::string> ask_runner(App& app, std::string_view method, std::string_view path, int timeout_seconds) {
    uint16_t port = runner_port(app.paths.data_dir());
    auto reply = loopback_exchange(port, runner_request(method, path, shell_key()), timeout_seconds,
                                   [&](int fd) { return key_may_go_to(app, port, fd); });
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
