#pragma once
// Who holds the far end of a loopback TCP connection, as Linux's socket tables (/proc/net/tcp
// and /proc/net/tcp6) tell it. A connection a listener accepts belongs to the listener's owner,
// so the row of the accepting side names the user a request on that connection would reach,
// exactly, with no gap between looking and sending.
#include <netinet/in.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vo {

// One end of a connection as the tables print it: the address words in hex as the kernel prints
// them (127.0.0.1 is "0100007F" on a little-endian machine) and the port.
struct TableEndpoint {
    std::string address;
    uint16_t port = 0;
};

// 127.0.0.1-style addresses as /proc/net/tcp prints them, and as /proc/net/tcp6 prints their
// IPv4-mapped form (the accepting side of a dual-stack listener shows there).
std::string tcp_table_address(in_addr a);
std::string tcp6_table_mapped_address(in_addr a);

// The uid column of the row whose local end is `local` and remote end `remote`, in the text of
// one table. A row in TIME_WAIT does not count: the kernel prints it with uid 0 whoever held
// it, and nobody holds it any more; nor does a listener. Nothing when no row matches.
std::optional<uint32_t> socket_uid_in_table(std::string_view table, const TableEndpoint& local,
                                            const TableEndpoint& remote);

// Whose the far end of a connected IPv4 TCP socket is.
struct FarEndOwner {
    bool tables_read = false;     // false: neither table could be read, nothing is known
    std::optional<uint32_t> uid;  // the accepting side's owner, when its row was found
};
FarEndOwner far_end_owner(int connected_fd, const std::filesystem::path& proc_net = "/proc/net");

}  // namespace vo
