// Linux counterparts of the macOS folders: XDG base directories stand in for ~/Library.
#include "core/target.h"

#include <unistd.h>

#include <set>

#include "core/fd_read.h"
#include "platform/linux_identity.h"
#include "core/system_probe.h"
#include "core/text.h"
#include "platform/xdg_user_dirs.h"
#include "core/socket_table.h"

namespace vo {
namespace {

// This application's id for deriving its own machine identifier from /etc/machine-id. Made once
// with `systemd-id128 new`; changing it would give every machine a new identifier.
constexpr Id128 kAppId = {0xa0, 0xa8, 0xfe, 0x33, 0x83, 0x1f, 0x45, 0x6b,
                          0xbc, 0x21, 0xa1, 0xae, 0xd7, 0x3c, 0x09, 0xb1};

std::optional<fs::path> home(const Env& env) {
    auto h = env.get("HOME");
    if (!h || h->empty()) return std::nullopt;
    return fs::path(*h);
}

// XDG variables count only when they hold an absolute path.
std::optional<fs::path> xdg(const Env& env, const char* var, const char* fallback_under_home) {
    if (auto v = env.get(var); v && !v->empty() && fs::path(*v).is_absolute()) return fs::path(*v);
    if (auto h = home(env)) return *h / fallback_under_home;
    return std::nullopt;
}

// The architecture this shell was built for: what the center is told and which runner
// package fits the bundled programs.
#if defined(__aarch64__)
constexpr const char* kArchName = "aarch64";
constexpr const char* kPackageDirName = "linux_arm64";
#else
constexpr const char* kArchName = "x86_64";
constexpr const char* kPackageDirName = "linux_x64";
#endif

class LinuxTarget final : public Target {
public:
    std::string os_name() const override { return "linux"; }
    Result<fs::path> executable_path() const override { return running_executable_path(); }
    std::string arch_name() const override { return kArchName; }
    std::string package_dir_name() const override { return kPackageDirName; }

    std::optional<fs::path> app_data_dir(const Env& env, const std::string& id) const override {
        if (auto d = xdg(env, "XDG_DATA_HOME", ".local/share")) return *d / id;
        return std::nullopt;
    }
    std::optional<fs::path> webview_data_dir(const Env& env, const std::string& id) const override {
        if (auto d = xdg(env, "XDG_DATA_HOME", ".local/share")) return *d / "webkitgtk" / id;
        return std::nullopt;
    }
    std::optional<fs::path> webview_cache_dir(const Env& env, const std::string& id) const override {
        if (auto d = xdg(env, "XDG_CACHE_HOME", ".cache")) return *d / id;
        return std::nullopt;
    }
    std::vector<FolderPair> legacy_pairs(const Env& env, const std::string& legacy_id,
                                         const std::string& current_id) const override {
        if (!home(env)) return {};
        std::vector<FolderPair> pairs;
        auto add = [&](std::optional<fs::path> (LinuxTarget::*dir)(const Env&, const std::string&) const) {
            auto o = (this->*dir)(env, legacy_id);
            auto n = (this->*dir)(env, current_id);
            if (o && n) pairs.push_back({*o, *n});
        };
        add(&LinuxTarget::app_data_dir);
        add(&LinuxTarget::webview_data_dir);
        add(&LinuxTarget::webview_cache_dir);
        return pairs;
    }
    std::optional<fs::path> downloads_dir(const Env& env) const override {
        // Some sessions export XDG_DOWNLOAD_DIR; otherwise xdg-user-dirs names the folder, in the
        // user's language ("~/Tải về"). Without either, ~/Downloads, whether or not it exists.
        if (auto v = env.get("XDG_DOWNLOAD_DIR"); v && !v->empty() && fs::path(*v).is_absolute())
            return fs::path(*v);
        auto h = home(env);
        if (!h) return std::nullopt;
        if (auto config = xdg(env, "XDG_CONFIG_HOME", ".config"))
            if (auto text = read_file(*config / "user-dirs.dirs"))
                if (auto named = xdg_user_dir(*text, "XDG_DOWNLOAD_DIR", *h)) return named;
        return *h / "Downloads";
    }
    std::optional<fs::path> login_items_dir(const Env& env) const override {
        if (auto d = xdg(env, "XDG_CONFIG_HOME", ".config")) return *d / "autostart";
        return std::nullopt;
    }
    std::optional<fs::path> url_handlers_dir(const Env& env) const override {
        if (auto d = xdg(env, "XDG_DATA_HOME", ".local/share")) return *d / "applications";
        return std::nullopt;
    }
    std::optional<fs::path> url_handler_tool() const override { return fs::path("/usr/bin/xdg-mime"); }
    fs::path resource_dir(const fs::path& exe_dir) const override { return exe_dir / "resources"; }
    // systemd-inhibit holds an idle inhibitor for as long as its command runs; tail --pid ends
    // when the shell's process does, as caffeinate -w does on macOS. Without a system bus the
    // child exits at once and the machine simply stays free to sleep.
    std::vector<std::string> keep_awake_command(long shell_pid) const override {
        return {"/usr/bin/systemd-inhibit", "--what=idle", "--who=Morvessin", "--why=Morvessin dang chay kich ban",
                "--mode=block", "/usr/bin/tail", "--pid=" + std::to_string(shell_pid), "-f", "/dev/null"};
    }
    // kill(2) on the pid the shell still holds: no tool to find or start, and the pid cannot be
    // reused while its exit is uncollected.
    std::optional<fs::path> kill_tool() const override { return std::nullopt; }
    // The kernel's socket tables name the owner of the accepting side. A far end missing from
    // them is nobody the shell can trust; tables that cannot be read (hidepid, a confined
    // profile) tell nothing, and the key does not go on nothing.
    PeerOwner loopback_peer_owner(int connected_fd) const override {
        FarEndOwner far = far_end_owner(connected_fd);
        if (!far.tables_read) return {};
        if (far.uid && *far.uid == static_cast<uint32_t>(::geteuid())) return {PeerOwner::Kind::this_user, far.uid};
        return {PeerOwner::Kind::other_user, far.uid};
    }
    std::string update_target_name() const override { return "linux"; }
    std::vector<std::string> update_platform_keys() const override {
        return {"linux-" + arch_name() + "-app", "linux-" + arch_name()};
    }
    // The bundle is the executable's folder, with node, icons/ and resources/ beside it.
    fs::path bundle_dir(const fs::path& exe) const override { return exe.parent_path(); }

    // Counterparts of the macOS tools. The host name, the machine id and the root volume differ
    // from machine to machine; without them every Linux machine would look the same.
    std::string machine_name(SystemProbe& p) const override { return p.host_name().value_or(""); }

    std::optional<std::string> platform_id(SystemProbe& p) const override {
        // machine-id(5): the raw id is confidential; applications use an id derived from it.
        for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
            if (auto text = p.read_file(file))
                if (auto id = parse_machine_id(*text)) return app_specific_uuid(*id, kAppId);
        return std::nullopt;
    }

    // Reading the DMI serial needs root; a value that depends on who runs the shell is no
    // identifier, so there is none.
    std::optional<std::string> serial_number(SystemProbe&) const override { return std::nullopt; }

    std::optional<std::string> hardware_address(SystemProbe& p) const override {
        std::optional<std::string> default_iface;
        if (auto routes = p.read_file("/proc/net/route")) default_iface = default_route_interface(*routes);
        std::vector<NetInterface> interfaces;
        const fs::path net = "/sys/class/net";
        for (const auto& name : p.list_dir(net)) {
            NetInterface i;
            i.name = name;
            i.address = trim_unicode(p.read_file(net / name / "address").value_or(""));
            i.loopback = trim_unicode(p.read_file(net / name / "type").value_or("")) == "772";
            i.physical = p.read_link(net / name / "device").has_value();
            interfaces.push_back(std::move(i));
        }
        return primary_hardware_address(default_iface, interfaces);
    }

    std::optional<std::string> root_volume_uuid(SystemProbe& p) const override {
        auto mountinfo = p.read_file("/proc/self/mountinfo");
        if (!mountinfo) return std::nullopt;
        auto root = root_mount(*mountinfo);
        if (!root) return std::nullopt;
        // The block device behind "/": by its device number, and by the mount source (which
        // may itself be a link such as /dev/mapper/root -> ../dm-0).
        std::set<std::string> devices;
        if (auto link = p.read_link(fs::path("/sys/dev/block") / root->device_number))
            devices.insert(link->filename().string());
        if (root->source.rfind("/dev/", 0) == 0) {
            devices.insert(fs::path(root->source).filename().string());
            if (auto link = p.read_link(root->source)) devices.insert(link->filename().string());
        }
        const fs::path by_uuid = "/dev/disk/by-uuid";
        for (const auto& entry : p.list_dir(by_uuid))
            if (auto link = p.read_link(by_uuid / entry); link && devices.count(link->filename().string()))
                return decode_udev_name(entry);
        return std::nullopt;
    }
};

}  // namespace

const Target& linux_target() {
    static const LinuxTarget t;
    return t;
}

}  // namespace vo
