#pragma once
// Reading Linux's identity sources: the machine id, the routing table, network interfaces and
// the mount table. Pure functions on file contents, so fixtures stand in for a machine.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vo {

using Id128 = std::array<uint8_t, 16>;

// The 128-bit id in a machine-id file: 32 hex digits and an optional line feed. Nothing for an
// uninitialized, all-zero or malformed file.
std::optional<Id128> parse_machine_id(std::string_view text);

// The id this application uses in place of the machine id, which must never leave the machine:
// HMAC-SHA256 keyed by the machine id over the application's id, its first 16 bytes marked as a
// random (version 4) UUID, written lowercase 8-4-4-4-12. The same derivation as systemd's
// application-specific ids, so `systemd-id128 machine-id --app-specific=...` agrees.
std::string app_specific_uuid(const Id128& machine_id, const Id128& app_id);

// The interface of the default route in /proc/net/route (the lowest metric wins, the first on a
// tie); nothing when there is none.
std::optional<std::string> default_route_interface(std::string_view route_table);

// One entry of /sys/class/net.
struct NetInterface {
    std::string name;
    std::string address;     // as in its "address" file, trimmed
    bool loopback = false;   // its "type" is 772
    bool physical = false;   // it has a "device" link
};

// The hardware address that stands for this machine: the default-route interface's, else the
// first usable one, physical interfaces before virtual ones, by name. Loopback interfaces and
// empty or all-zero addresses never count.
std::optional<std::string> primary_hardware_address(const std::optional<std::string>& default_interface,
                                                    const std::vector<NetInterface>& interfaces);

// The file system mounted at "/" as /proc/self/mountinfo tells it.
struct RootMount {
    std::string device_number;  // "major:minor"
    std::string source;         // the mount source, unescaped ("/dev/sda2", "overlay")
};

// The mount visible at "/" (the last one listed there), or nothing.
std::optional<RootMount> root_mount(std::string_view mountinfo);

// A /dev/disk/by-uuid entry name with udev's \xNN escapes decoded.
std::string decode_udev_name(std::string_view name);

}  // namespace vo
