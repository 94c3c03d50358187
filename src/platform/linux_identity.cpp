/*
 * Parses the text of Linux identity sources into values: a machine-id file into 16 bytes, the
 * routing table into the default-route interface, an interface list into one hardware address, and
 * the mount table into the root mount, plus decoders for octal and \xNN escapes. Nothing here
 * opens a file; callers pass contents in. app_specific_uuid derives a UUID from the parsed machine
 * id with libsodium's HMAC-SHA256, so the raw id is not passed on.
 */
#include "platform/linux_identity.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "core/text.h"

namespace vo {
namespace {

// Returns -1 for any non-hex character; callers then reject the input or keep the character as it
// is.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits on runs of whitespace, so repeated spaces or tabs never give empty fields.
std::vector<std::string> fields(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    std::string f;
    while (in >> f) out.push_back(f);
    return out;
}

// mountinfo writes space, tab, newline and backslash as \ooo.
std::string unescape_octal(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // An escape needs three digits after the backslash; a first digit of 0 to 3 keeps the
        // value within a byte. Example: \040 gives 0*64+4*8+0 = 32, a space. Anything else is
        // copied literally.
        if (s[i] == '\\' && i + 3 < s.size()) {
            int a = s[i + 1] - '0', b = s[i + 2] - '0', c = s[i + 3] - '0';
            if (a >= 0 && a <= 3 && b >= 0 && b <= 7 && c >= 0 && c <= 7) {
                out += static_cast<char>(a * 64 + b * 8 + c);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool usable_address(const std::string& a) {
    // An address made only of '0' and ':' characters, such as 00:00:00:00:00:00, is unusable.
    if (a.empty()) return false;
    for (char c : a)
        if (c != '0' && c != ':') return true;
    return false;
}

}  // namespace

std::optional<Id128> parse_machine_id(std::string_view text) {
    // Only one trailing line feed is dropped; CRLF or extra lines leave the wrong length and are
    // rejected.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (text.size() != 32) return std::nullopt;
    Id128 id{};
    bool any = false;
    for (size_t i = 0; i < 16; ++i) {
        int hi = hex_value(text[2 * i]), lo = hex_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        id[i] = static_cast<uint8_t>(hi * 16 + lo);
        any = any || id[i] != 0;
    }
    if (!any) return std::nullopt;
    return id;
}

std::string app_specific_uuid(const Id128& machine_id, const Id128& app_id) {
    // sodium_init only prepares the random source and CPU feature checks; the hash works
    // without it, so its outcome does not matter here.
    [[maybe_unused]] int ready = sodium_init();
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state st;
    // The machine id is the HMAC key and the application id the message; only the first 16 of the
    // 32 output bytes are used.
    crypto_auth_hmacsha256_init(&st, machine_id.data(), machine_id.size());
    crypto_auth_hmacsha256_update(&st, app_id.data(), app_id.size());
    crypto_auth_hmacsha256_final(&st, mac);
    // Sets the high nibble of byte 6 to 4 (the version) and the top two bits of byte 8 to 10 (the
    // variant).
    mac[6] = static_cast<unsigned char>((mac[6] & 0x0F) | 0x40);
    mac[8] = static_cast<unsigned char>((mac[8] & 0x3F) | 0x80);
    // 32 hex digits, 4 hyphens and the terminating null make 37.
    char out[37];
    std::snprintf(out, sizeof out,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5], mac[6], mac[7], mac[8], mac[9], mac[10], mac[11], mac[12], mac[13],
                  mac[14], mac[15]);
    return out;
}

std::optional<std::string> default_route_interface(std::string_view route_table) {
    std::optional<std::string> best;
    unsigned long best_metric = 0;
    bool header = true;
    for (auto line : split_lines(route_table)) {
        if (header) {  // "Iface Destination Gateway Flags RefCnt Use Metric Mask ..."
            header = false;
            continue;
        }
        auto f = fields(line);
        if (f.size() < 8) continue;
        constexpr unsigned long kRouteUp = 0x1;
        // Flags, like Destination and Mask, are hex; a default route has destination and mask
        // 00000000 and the up bit set.
        unsigned long flags = std::strtoul(f[3].c_str(), nullptr, 16);
        if (f[1] != "00000000" || f[7] != "00000000" || !(flags & kRouteUp)) continue;
        unsigned long metric = std::strtoul(f[6].c_str(), nullptr, 10);
        // The strict < keeps the earlier line on a tie: metrics 600 then 100 pick the second; 100
        // then 100 pick the first.
        if (!best || metric < best_metric) {
            best = f[0];
            best_metric = metric;
        }
    }
    return best;
}

std::optional<std::string> primary_hardware_address(const std::optional<std::string>& default_interface,
                                                    const std::vector<NetInterface>& interfaces) {
    auto counts = [](const NetInterface& i) { return !i.loopback && usable_address(i.address); };
    // The default-route interface wins only if it counts itself; otherwise the fallback below
    // decides.
    if (default_interface)
        for (const auto& i : interfaces)
            if (i.name == *default_interface && counts(i)) return i.address;
    // The fallback prefers physical over virtual, then the smaller name by string order; for
    // example eno1 comes before eth0, and a physical eth1 beats a virtual br0.
    const NetInterface* pick = nullptr;
    for (const auto& i : interfaces) {
        if (!counts(i)) continue;
        // Bridges, veths and other virtual interfaces get made-up addresses that may change.
        if (!pick || (i.physical && !pick->physical) ||
            (i.physical == pick->physical && i.name < pick->name))
            pick = &i;
    }
    if (!pick) return std::nullopt;
    return pick->address;
}

std::optional<RootMount> root_mount(std::string_view mountinfo) {
    std::optional<RootMount> found;
    for (auto line : split_lines(mountinfo)) {
        auto f = fields(line);
        // id parent major:minor root mount-point options [optional...] - type source super-options
        if (f.size() < 10 || f[4] != "/") continue;
        // Fields 0 to 5 are fixed; optional fields start at index 6 and run until the "-"
        // separator, with the source two fields after it.
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-") ++dash;
        if (dash + 2 >= f.size()) continue;
        // Later lines overwrite earlier ones, so the last mount listed at "/" is returned.
        found = RootMount{f[2], unescape_octal(f[dash + 2])};
    }
    return found;
}

std::string decode_udev_name(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // Example: "\x20" gives hi 2 and lo 0, so 2*16+0 = 32, a space; a backslash without two
        // hex digits after x is copied as it is.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            int hi = hex_value(name[i + 2]), lo = hex_value(name[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 3;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

}  // namespace vo
