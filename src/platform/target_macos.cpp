// The macOS profile: ~/Library folders, the bundle's Resources folder.
#include "core/target.h"

#include "core/system_probe.h"
#include "platform/tool_output.h"

namespace vo {
namespace {

std::optional<fs::path> library(const Env& env) {
    auto h = env.get("HOME");
    if (!h || h->empty()) return std::nullopt;
    return fs::path(*h) / "Library";
}

// The system tools identity is read from; each call runs its tool afresh.
std::string ioreg(SystemProbe& p) { return p.run_tool("/usr/sbin/ioreg", {"-rd1", "-c", "IOPlatformExpertDevice"}); }

class MacTarget final : public Target {
public:
    std::string os_name() const override { return "macos"; }
    Result<fs::path> executable_path() const override { return running_executable_path(); }
    std::string arch_name() const override { return "x86_64"; }
    std::string package_dir_name() const override { return "macos_x64"; }

    std::optional<fs::path> app_data_dir(const Env& env, const std::string& id) const override {
        if (auto l = library(env)) return *l / "Application Support" / id;
        return std::nullopt;
    }
    std::optional<fs::path> webview_data_dir(const Env& env, const std::string& id) const override {
        if (auto l = library(env)) return *l / "WebKit" / id;
        return std::nullopt;
    }
    std::optional<fs::path> webview_cache_dir(const Env& env, const std::string& id) const override {
        if (auto l = library(env)) return *l / "Caches" / id;
        return std::nullopt;
    }
    std::vector<FolderPair> legacy_pairs(const Env& env, const std::string& legacy_id,
                                         const std::string& current_id) const override {
        auto l = library(env);
        if (!l) return {};
        std::vector<FolderPair> pairs;
        for (const char* parent : {"Application Support", "WebKit", "Caches"})
            pairs.push_back({*l / parent / legacy_id, *l / parent / current_id});
        return pairs;
    }
    std::optional<fs::path> downloads_dir(const Env& env) const override {
        auto h = env.get("HOME");
        if (!h || h->empty()) return std::nullopt;
        return fs::path(*h) / "Downloads";
    }
    std::optional<fs::path> login_items_dir(const Env& env) const override {
        if (auto l = library(env)) return *l / "LaunchAgents";
        return std::nullopt;
    }
    // The bundle's Info.plist declares the URL scheme; Launch Services reads it from there.
    std::optional<fs::path> url_handlers_dir(const Env&) const override { return std::nullopt; }
    std::optional<fs::path> url_handler_tool() const override { return std::nullopt; }
    fs::path resource_dir(const fs::path& exe_dir) const override { return exe_dir / ".." / "Resources"; }
    // -i: no idle sleep; -w: caffeinate ends by itself with the shell's process.
    std::vector<std::string> keep_awake_command(long shell_pid) const override {
        return {"/usr/bin/caffeinate", "-i", "-w", std::to_string(shell_pid)};
    }
    std::optional<fs::path> kill_tool() const override { return fs::path("/bin/kill"); }
    // No owner lookup for a socket's far end here yet (libproc's socket info of every process
    // would be the way). Unchecked keeps the runner link working as before: the key still goes
    // to whatever listens on the runner's port.
    PeerOwner loopback_peer_owner(int) const override { return {PeerOwner::Kind::unchecked, std::nullopt}; }
    std::string update_target_name() const override { return "darwin"; }
    std::vector<std::string> update_platform_keys() const override {
        return {"darwin-x86_64-app", "darwin-x86_64"};
    }
    // Morvessin.app/Contents/MacOS/morvessin: the whole .app is replaced.
    fs::path bundle_dir(const fs::path& exe) const override {
        return exe.parent_path().parent_path().parent_path();
    }

    std::string machine_name(SystemProbe& p) const override {
        return p.run_tool("/usr/sbin/scutil", {"--get", "ComputerName"});
    }
    std::optional<std::string> platform_id(SystemProbe& p) const override {
        return ioreg_value(ioreg(p), "IOPlatformUUID");
    }
    std::optional<std::string> serial_number(SystemProbe& p) const override {
        auto line = first_line_containing(ioreg(p), "IOPlatformSerialNumber");
        if (!line) return std::nullopt;
        return quoted_field(*line).value_or("");
    }
    std::optional<std::string> hardware_address(SystemProbe& p) const override {
        return ifconfig_ether(p.run_tool("/sbin/ifconfig", {"en0"}));
    }
    std::optional<std::string> root_volume_uuid(SystemProbe& p) const override {
        return diskutil_volume_uuid(p.run_tool("/usr/sbin/diskutil", {"info", "/"}));
    }
};

}  // namespace

const Target& macos_target() {
    static const MacTarget t;
    return t;
}

}  // namespace vo
