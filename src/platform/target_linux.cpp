// Linux counterparts of the macOS folders: XDG base directories stand in for ~/Library.
#include "platform/target.h"

namespace vo {
namespace {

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

class LinuxTarget final : public Target {
public:
    std::string os_name() const override { return "linux"; }
    std::string arch_name() const override { return "x86_64"; }
    std::string package_dir_name() const override { return "linux_x64"; }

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
        // xdg-user-dirs may rename it; XDG_DOWNLOAD_DIR is exported by some sessions.
        if (auto v = env.get("XDG_DOWNLOAD_DIR"); v && !v->empty() && fs::path(*v).is_absolute())
            return fs::path(*v);
        if (auto h = home(env)) return *h / "Downloads";
        return std::nullopt;
    }
    std::optional<fs::path> login_items_dir(const Env& env) const override {
        if (auto d = xdg(env, "XDG_CONFIG_HOME", ".config")) return *d / "autostart";
        return std::nullopt;
    }
    fs::path resource_dir(const fs::path& exe_dir) const override { return exe_dir / "resources"; }
    // systemd-inhibit holds an idle inhibitor for as long as its command runs; tail --pid ends
    // when the shell's process does, as caffeinate -w does on macOS. Without a system bus the
    // child exits at once and the machine simply stays free to sleep.
    std::vector<std::string> keep_awake_command(long shell_pid) const override {
        return {"/usr/bin/systemd-inhibit", "--what=idle", "--who=Morvessin", "--why=Morvessin dang chay kich ban",
                "--mode=block", "/usr/bin/tail", "--pid=" + std::to_string(shell_pid), "-f", "/dev/null"};
    }
    std::optional<fs::path> kill_tool() const override { return fs::path("/bin/kill"); }
};

}  // namespace

const Target& linux_target() {
    static const LinuxTarget t;
    return t;
}

}  // namespace vo
