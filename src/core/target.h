#pragma once
// Platform facts in one place: OS and architecture names, per-user folders, system tools.
// Both profiles are compiled everywhere so their pure logic is tested on any machine; the
// build picks the running one (current_target) by file name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/result.h"

namespace vo {

namespace fs = std::filesystem;
class SystemProbe;

// Who holds the far end of a local connection, as far as the system can tell.
struct PeerOwner {
    enum class Kind {
        this_user,
        other_user,
        unknown,    // the system was asked and could not tell: nobody the shell can trust
        unchecked,  // this platform has no way to ask
    };
    Kind kind = Kind::unknown;
    std::optional<uint32_t> uid;  // the owner, when the system names it
};

// One legacy folder and the folder that replaces it.
struct FolderPair {
    fs::path old_path;
    fs::path new_path;
};

class Target {
public:
    // Out of line in core, so that the port's vtable lives on its own floor and nothing in it
    // points up to a profile.
    virtual ~Target();
    // Operating-system name reported to the center and in the log ("linux", "macos").
    virtual std::string os_name() const = 0;
    // Processor-architecture name ("x86_64").
    virtual std::string arch_name() const = 0;
    // Name of the runner-package manifest folder ("linux_x64", "macos_x64").
    virtual std::string package_dir_name() const = 0;
    // Per-user application-data folder for an identifier; nothing when it cannot be named.
    virtual std::optional<fs::path> app_data_dir(const Env& env, const std::string& identifier) const = 0;
    // The web view's website-data and cache folders for an identifier.
    virtual std::optional<fs::path> webview_data_dir(const Env& env, const std::string& identifier) const = 0;
    virtual std::optional<fs::path> webview_cache_dir(const Env& env, const std::string& identifier) const = 0;
    // The three per-application folder pairs moved from a legacy identifier, in order: data,
    // website data, cache. Empty when HOME is not set.
    virtual std::vector<FolderPair> legacy_pairs(const Env& env, const std::string& legacy_id,
                                                 const std::string& current_id) const = 0;
    // The user's downloads folder as the desktop names it (it may not exist); nothing when it
    // cannot be named.
    virtual std::optional<fs::path> downloads_dir(const Env& env) const = 0;
    // Folder where per-user login items live (XDG autostart, LaunchAgents), when it can be named.
    virtual std::optional<fs::path> login_items_dir(const Env& env) const = 0;
    // Folder for this user's desktop entries that declare URL schemes (XDG applications);
    // nothing where the bundle itself declares them or the folder cannot be named.
    virtual std::optional<fs::path> url_handlers_dir(const Env& env) const = 0;
    // The tool that reads and sets a scheme's default handler (xdg-mime); nothing where none is needed.
    virtual std::optional<fs::path> url_handler_tool() const = 0;
    // Folder holding the runner's files ("may-chay/..."), from the executable's folder.
    virtual fs::path resource_dir(const fs::path& exe_dir) const = 0;
    // The running shell's executable file; the error is the system's error text. The profiles
    // answer with running_executable_path().
    virtual Result<fs::path> executable_path() const = 0;
    // Command line of the child that keeps the machine from idle sleep until the shell's
    // process (shell_pid) ends.
    virtual std::vector<std::string> keep_awake_command(long shell_pid) const = 0;
    // The target name in the update manifest's address ("linux", "darwin").
    virtual std::string update_target_name() const = 0;
    // Keys under which the update manifest lists this platform's package, in lookup order.
    virtual std::vector<std::string> update_platform_keys() const = 0;
    // The application bundle folder an update replaces, from the executable's path.
    virtual fs::path bundle_dir(const fs::path& exe) const = 0;
    // The tool that sends TERM to the runner (run as "<tool> -TERM <pid>"); nothing means the
    // signal is sent directly with kill(2).
    virtual std::optional<fs::path> kill_tool() const = 0;
    // Whose process holds the far end of a connected loopback TCP socket: the runner's port may
    // have been taken by another user of the machine before the runner got it.
    virtual PeerOwner loopback_peer_owner(int connected_fd) const = 0;

    // Machine identity, read afresh from the system on every call; each value as the system
    // gives it, before any trimming or filtering.
    // The machine's name (empty when the system gives none).
    virtual std::string machine_name(SystemProbe& probe) const = 0;
    // An identifier of this machine that outlives reinstalls of the shell, or nothing.
    virtual std::optional<std::string> platform_id(SystemProbe& probe) const = 0;
    // The hardware serial number, or nothing.
    virtual std::optional<std::string> serial_number(SystemProbe& probe) const = 0;
    // The hardware address of the primary network interface, or nothing.
    virtual std::optional<std::string> hardware_address(SystemProbe& probe) const = 0;
    // The UUID of the volume mounted at "/", or nothing.
    virtual std::optional<std::string> root_volume_uuid(SystemProbe& probe) const = 0;
};

// The profile this build runs on.
const Target& current_target();
// The running process's executable file, as the running system names it: defined by the build's
// own profile file, since only the running system can answer it.
Result<fs::path> running_executable_path();

// Profiles by name, for tests of their pure logic.
const Target& linux_target();
const Target& macos_target();

}  // namespace vo
