/*
 * A Target whose overrides forward each question to a base profile, except four that come from
 * public fields. The executable path has no fallback and starts as an error. The keep-awake
 * command, kill tool and loopback peer owner each use their field when it holds a value and
 * otherwise ask the base. write_script makes a shell-script file that a test can point these
 * fields at.
 */
#pragma once
// A target profile whose executable, tools and socket owner a test chooses, the rest taken from
// a real profile; and small executable scripts to stand in for programs.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/target.h"
#include "home_fixture.h"

namespace vo::testing {

class BundleTarget : public Target {
public:
    // base_ is held by reference, so the profile passed in must stay alive as long as this object.
    explicit BundleTarget(const Target& base = linux_target()) : base_(base) {}

    // executable_path() returns this as is, so until a test assigns a path, asking for the
    // executable fails with this error.
    Result<fs::path> exe = err("no executable");
    std::optional<std::vector<std::string>> keep_awake;  // empty: the profile's own
    std::optional<fs::path> kill_tool_path;              // empty: the profile's own
    std::optional<PeerOwner> peer_owner;                 // empty: the profile asks the system

    std::string os_name() const override { return base_.os_name(); }
    std::string arch_name() const override { return base_.arch_name(); }
    std::string package_dir_name() const override { return base_.package_dir_name(); }
    std::optional<fs::path> app_data_dir(const Env& e, const std::string& id) const override {
        return base_.app_data_dir(e, id);
    }
    std::optional<fs::path> webview_data_dir(const Env& e, const std::string& id) const override {
        return base_.webview_data_dir(e, id);
    }
    std::optional<fs::path> webview_cache_dir(const Env& e, const std::string& id) const override {
        return base_.webview_cache_dir(e, id);
    }
    std::vector<FolderPair> legacy_pairs(const Env& e, const std::string& a, const std::string& b) const override {
        return base_.legacy_pairs(e, a, b);
    }
    std::optional<fs::path> downloads_dir(const Env& e) const override { return base_.downloads_dir(e); }
    fs::path resource_dir(const fs::path& exe_dir) const override { return base_.resource_dir(exe_dir); }
    std::optional<fs::path> login_items_dir(const Env& e) const override { return base_.login_items_dir(e); }
    std::optional<fs::path> url_handlers_dir(const Env& e) const override { return base_.url_handlers_dir(e); }
    std::optional<fs::path> url_handler_tool() const override { return base_.url_handler_tool(); }
    Result<fs::path> executable_path() const override { return exe; }
    std::vector<std::string> keep_awake_command(long pid) const override {
        // An engaged but empty vector is returned as it is, not replaced by the base command.
        return keep_awake ? *keep_awake : base_.keep_awake_command(pid);
    }
    // kill_tool_path is itself an optional, so when set it is returned whole without unwrapping.
    std::optional<fs::path> kill_tool() const override { return kill_tool_path ? kill_tool_path : base_.kill_tool(); }
    PeerOwner loopback_peer_owner(int fd) const override {
        return peer_owner ? *peer_owner : base_.loopback_peer_owner(fd);
    }
    std::string update_target_name() const override { return base_.update_target_name(); }
    std::vector<std::string> update_platform_keys() const override { return base_.update_platform_keys(); }
    fs::path bundle_dir(const fs::path& exe) const override { return base_.bundle_dir(exe); }
    std::string machine_name(SystemProbe& p) const override { return base_.machine_name(p); }
    std::optional<std::string> platform_id(SystemProbe& p) const override { return base_.platform_id(p); }
    std::optional<std::string> serial_number(SystemProbe& p) const override { return base_.serial_number(p); }
    std::optional<std::string> hardware_address(SystemProbe& p) const override { return base_.hardware_address(p); }
    std::optional<std::string> root_volume_uuid(SystemProbe& p) const override { return base_.root_volume_uuid(p); }

private:
    const Target& base_;
};

// Prefixes the body with a /bin/sh line. It then sets mode 0744 (owner read/write/execute, group
// and others read), replacing all earlier permission bits so the owner can run the file.
inline void write_script(const fs::path& p, const std::string& body) {
    write_text(p, "#!/bin/sh\n" + body + "\n");
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

}  // namespace vo::testing
