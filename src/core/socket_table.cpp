/*
 * Finds who owns the far end of a loopback IPv4 connection, from /proc/net/tcp and then tcp6.
 * far_end_owner reads the socket's own and peer addresses and renders them in the tables' hex
 * form. It then asks socket_uid_in_table for the row whose local end is the peer and whose remote
 * end is this socket. Rows are split into whitespace fields, and hex is compared without regard to
 * case.
 */
#include "core/socket_table.h"

#include <sys/socket.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/fd_read.h"
#include "core/text.h"

namespace vo {
namespace {

// The kernel's state numbers in these tables that are no connection a process holds.
constexpr std::string_view kTimeWait = "06";
constexpr std::string_view kListen = "0A";

std::string hex_word(uint32_t raw) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", raw);
    return buf;
}

bool same_hex(std::string_view a, std::string_view b) { return a.size() == b.size() && ascii_lower(a) == ascii_lower(b); }

std::optional<unsigned long> parse_number(std::string_view s, int base) {
    // An empty field, more than 16 digits or any character outside the base gives nothing; "1F90"
    // in base 16 gives 8080.
    if (s.empty() || s.size() > 16) return std::nullopt;
    unsigned long v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = v * static_cast<unsigned long>(base) + static_cast<unsigned long>(d);
    }
    return v;
}

// "ADDR:PORT" as printed in a table, against an endpoint.
bool endpoint_is(std::string_view field, const TableEndpoint& e) {
    // The last colon splits address from port, as in "0100007F:1F90".
    size_t colon = field.rfind(':');
    if (colon == std::string_view::npos) return false;
    auto port = parse_number(field.substr(colon + 1), 16);
    return port && *port == e.port && same_hex(field.substr(0, colon), e.address);
}

std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

}  // namespace

std::string tcp_table_address(in_addr a) { return hex_word(a.s_addr); }

std::string tcp6_table_mapped_address(in_addr a) {
    in6_addr mapped{};
    // IPv4-mapped form: bytes 10 and 11 are 0xFF, the four address bytes follow and the rest stay
    // zero.
    mapped.s6_addr[10] = 0xFF;
    mapped.s6_addr[11] = 0xFF;
    std::memcpy(&mapped.s6_addr[12], &a.s_addr, 4);
    std::string out;
    for (int word = 0; word < 4; ++word) {
        uint32_t raw;
        std::memcpy(&raw, &mapped.s6_addr[4 * word], 4);
        out += hex_word(raw);
    }
    return out;
}

std::optional<uint32_t> socket_uid_in_table(std::string_view table, const TableEndpoint& local,
                                            const TableEndpoint& remote) {
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
    for (std::string_view line : split_lines(table)) {
        auto f = fields_of(line);
        // Skips the header line, whose first field "sl" has no colon, and any row too short to
        // reach the uid column.
        if (f.size() < 8 || f[0].empty() || f[0].back() != ':') continue;
        if (!endpoint_is(f[1], local) || !endpoint_is(f[2], remote)) continue;
        if (same_hex(f[3], kTimeWait) || same_hex(f[3], kListen)) continue;
        auto uid = parse_number(f[7], 10);
        if (!uid || *uid > UINT32_MAX) continue;
        return static_cast<uint32_t>(*uid);
    }
    return std::nullopt;
}

FarEndOwner far_end_owner(int connected_fd, const std::filesystem::path& proc_net) {
    FarEndOwner owner;
    sockaddr_in near{}, far{};
    socklen_t near_len = sizeof near, far_len = sizeof far;
    // Anything but a connected IPv4 socket returns at once, with nothing read.
    if (::getsockname(connected_fd, reinterpret_cast<sockaddr*>(&near), &near_len) != 0 ||
        ::getpeername(connected_fd, reinterpret_cast<sockaddr*>(&far), &far_len) != 0 || near.sin_family != AF_INET ||
        far.sin_family != AF_INET)
        return owner;
    // The accepting side's row: its local end is this socket's far end, and the other way round.
    const uint16_t far_port = ntohs(far.sin_port), near_port = ntohs(near.sin_port);
    if (auto v4 = read_file(proc_net / "tcp")) {
        owner.tables_read = true;
        owner.uid = socket_uid_in_table(*v4, {tcp_table_address(far.sin_addr), far_port},
                                        {tcp_table_address(near.sin_addr), near_port});
        // A match in the v4 table ends the search; otherwise the tcp6 table is tried with the
        // mapped addresses.
        if (owner.uid) return owner;
    }
    if (auto v6 = read_file(proc_net / "tcp6")) {
        owner.tables_read = true;
        owner.uid = socket_uid_in_table(*v6, {tcp6_table_mapped_address(far.sin_addr), far_port},
                                        {tcp6_table_mapped_address(near.sin_addr), near_port});
    }
    return owner;
}

}  // namespace vo
