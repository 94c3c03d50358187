// Asking the runner: one request per connection, and the liveness probe built on it.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "core/paths.h"
#include "core/shared_state.h"
#include "core/target.h"
#include "runner/runner_link.h"
#include "runner/runner_wire.h"
#include "runner/shell_key.h"

namespace vo {

// Whether the far end of a connection to the runner's port may have the shell key: only this
// user, or anybody where the platform has no way to ask. Another user of this machine could
// have bound the port before the runner did and would then use the key on the real runner; an
// owner the system could not name may be that user.
bool RunnerLink::key_may_go_to(uint16_t port, int connected_fd) {
    PeerOwner owner = target_.loopback_peer_owner(connected_fd);
    if (owner.kind == PeerOwner::Kind::this_user || owner.kind == PeerOwner::Kind::unchecked) {
        last_refused_.store(kNoneRefused);
        return true;
    }
    const bool unknown = owner.kind == PeerOwner::Kind::unknown;
    // Bit 32 and up: the port and whether the owner was unknown; below: the uid.
    uint64_t refused = (static_cast<uint64_t>(port) << 33) | (static_cast<uint64_t>(unknown) << 32) |
                       owner.uid.value_or(UINT32_MAX);
    if (last_refused_.exchange(refused) != refused) {
        std::string why = unknown ? "khong ro thuoc ai"
                                  : "thuoc nguoi dung khac (" +
                                        (owner.uid ? "uid " + std::to_string(*owner.uid) : std::string("chu khong ro")) +
                                        ")";
        log("cong may chay " + std::to_string(port) + " " + why + " - khong gui khoa vo, coi nhu khong co may chay");
    }
    return false;
}

std::optional<std::string> RunnerLink::ask(std::string_view method, std::string_view path, int timeout_seconds) {
    uint16_t port = runner_port(paths_.data_dir());
    auto reply = loopback_exchange(port, runner_request(method, path, shell_key()), timeout_seconds,
                                   [&](int fd) { return key_may_go_to(port, fd); });
    if (!reply) return std::nullopt;
    return reply_body(*reply);
}

std::optional<uint64_t> RunnerLink::alive() {
    if (auto body = ask("GET", "/vo/song", 3)) {
        auto j = parse_runner_json(*body);
        if (j.is_discarded()) return std::nullopt;
        uint64_t open = unsigned_member(j, "mo").value_or(0);
        state_.open_profiles.store(open);
        return open;
    }
    state_.open_profiles.store(kNoCount);
    if (ask("GET", "/may-nay", 3)) return kNoCount;
    return std::nullopt;
}

}  // namespace vo
