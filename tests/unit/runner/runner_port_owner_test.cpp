// Who may receive the shell key: only a runner port held by this machine's same user.
#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <bit>

#include "core/text.h"
#include "core/socket_table.h"
#include "runner/shell_key.h"
#include "runner_fixture.h"

namespace vo::testing {
namespace {

using Answer = LoopbackPeer::Answer;
using Kind = PeerOwner::Kind;

// The kernel's layout, with the rows a connection from 127.0.0.1:40000 to a listener on
// 127.0.0.1:50286 leaves: the listener, the accepting side (another user), the shell's own
// connecting side, and rows that must not count.
constexpr const char* kTcpTable =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:C46E 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001        0 1283 1 0 100 0 0 10 0\n"
    "   1: 0100007F:9C40 0100007F:C46E 01 00000000:00000000 00:00000000 00000000     0        0 9001 1 0 20 4 30 10 -1\n"
    "   2: 0100007F:C46E 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1001        0 9002 1 0 20 4 30 10 -1\n"
    "   3: 0100007F:C46E 0100007F:9C41 06 00000000:00000000 03:00001770 00000000     0        0 0 3 0\n"
    "   4: 0100007F:C46E 0100007F:9C42 03 00000000:00000000 02:000000C8 00000000  1002        0 0 2 0\n"
    "   5: 0100007F:C46E 0100007F:9C43 01 00000000:00000000 00:00000000 00000000  abc        0 9005 1 0\n"
    "   6: 0100007F:C46E 0100007F:9C44\n"
    "   7: 0100007f:c46e 0100007f:9c45 01 00000000:00000000 00:00000000 00000000  1003        0 9007 1 0\n";

// A dual-stack listener's accepting side, in /proc/net/tcp6.
constexpr const char* kTcp6Table =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000000000000:C46E 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000  1004        0 77 1 0 100 0 0 10 0\n"
    "   1: 0000000000000000FFFF00000100007F:C46E 0000000000000000FFFF00000100007F:9C40 01 00000000:00000000 "
    "00:00000000 00000000  1004        0 78 1 0 20 4 30 10 -1\n";

TEST(SocketTable, TheAcceptingSidesRowNamesItsOwner) {
    const std::string v4 = "0100007F", v6 = "0000000000000000FFFF00000100007F";
    struct Case {
        const char* what;
        const char* table;
        TableEndpoint local, remote;
        std::optional<uint32_t> uid;
    };
    const Case cases[] = {
        {"accepting side", kTcpTable, {v4, 50286}, {v4, 40000}, 1001},
        {"connecting side, the other way round", kTcpTable, {v4, 40000}, {v4, 50286}, 0},
        {"TIME_WAIT prints uid 0 for whoever held it", kTcpTable, {v4, 50286}, {v4, 40001}, std::nullopt},
        {"half-open, owned by its listener", kTcpTable, {v4, 50286}, {v4, 40002}, 1002},
        {"uid not a number", kTcpTable, {v4, 50286}, {v4, 40003}, std::nullopt},
        {"short row", kTcpTable, {v4, 50286}, {v4, 40004}, std::nullopt},
        {"lower-case hex", kTcpTable, {v4, 50286}, {v4, 40005}, 1003},
        {"no such connection", kTcpTable, {v4, 50286}, {v4, 40006}, std::nullopt},
        {"the listener is no connection", kTcpTable, {v4, 50286}, {"00000000", 0}, std::nullopt},
        {"dual-stack listener", kTcp6Table, {v6, 50286}, {v6, 40000}, 1004},
        {"IPv4 text in the IPv6 table", kTcp6Table, {v4, 50286}, {v4, 40000}, std::nullopt},
        {"empty table", "", {v4, 50286}, {v4, 40000}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(socket_uid_in_table(c.table, c.local, c.remote), c.uid);
    }
}

TEST(SocketTable, AddressesAsTheKernelPrintsThem) {
    in_addr loopback{};
    ::inet_pton(AF_INET, "127.0.0.1", &loopback);
    // The kernel prints the raw network-order words as numbers, so the text follows the byte order.
    if constexpr (std::endian::native == std::endian::little) {
        EXPECT_EQ(tcp_table_address(loopback), "0100007F");
        EXPECT_EQ(tcp6_table_mapped_address(loopback), "0000000000000000FFFF00000100007F");
    } else {
        EXPECT_EQ(tcp_table_address(loopback), "7F000001");
        EXPECT_EQ(tcp6_table_mapped_address(loopback), "000000000000FFFF7F000001");
    }
}

// A socket connected to 127.0.0.1:port, closed at the end.
struct Connected {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    explicit Connected(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Connected() {
        if (fd >= 0) ::close(fd);
    }
};

// A listener on all IPv6 and IPv4 addresses at a free port; its accepted connections from
// 127.0.0.1 show in the IPv6 table.
int dual_stack_listener(uint16_t& port) {
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int off = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin6_port);
    return fd;
}

TEST(LoopbackPeerOwner, ThisUsersListenersAreRecognised) {
    uint16_t v4_port = 0, v6_port = 0;
    int v4 = listen_on_loopback(v4_port);
    int v6 = dual_stack_listener(v6_port);
    for (uint16_t port : {v4_port, v6_port}) {
        SCOPED_TRACE(port);
        Connected c(port);
        ASSERT_GE(c.fd, 0);
        PeerOwner owner = linux_target().loopback_peer_owner(c.fd);
        EXPECT_EQ(owner.kind, Kind::this_user);
        EXPECT_EQ(owner.uid, static_cast<uint32_t>(::geteuid()));
        // The macOS profile cannot tell, and says so.
        EXPECT_EQ(macos_target().loopback_peer_owner(c.fd).kind, Kind::unchecked);
        // Tables that cannot be read name nobody.
        EXPECT_FALSE(far_end_owner(c.fd, "/nonexistent/proc/net").tables_read);
    }
    ::close(v4);
    ::close(v6);
}

class RunnerPortOwner : public RunnerFixture {
protected:
    std::string refusals() {
        std::string log = vo_log(), lines;
        for (std::string_view line : split_lines(log))
            if (line.find("khong gui khoa vo") != std::string_view::npos) lines += std::string(line) + "\n";
        return lines;
    }
};

TEST_F(RunnerPortOwner, OnlyThisUsersPortGetsTheKey) {
    // An owner the system could not name (socket tables unreadable) may be another user; only a
    // profile with no way to look keeps the link as it was. Each case asks twice: a refused
    // port is logged once, not at every ask.
    struct Case {
        const char* what;
        PeerOwner owner;
        bool sent;
        const char* line;  // the refusal logged, if any
    };
    const Case cases[] = {
        {"this user", {Kind::this_user, 0}, true, nullptr},
        {"no way to look", {Kind::unchecked, std::nullopt}, true, nullptr},
        {"the system could not tell", {Kind::unknown, std::nullopt}, false,
         " khong ro thuoc ai - khong gui khoa vo, coi nhu khong co may chay\n"},
        {"another user", {Kind::other_user, 1234}, false,
         " thuoc nguoi dung khac (uid 1234) - khong gui khoa vo, coi nhu khong co may chay\n"},
        {"nobody the tables name", {Kind::other_user, std::nullopt}, false,
         " thuoc nguoi dung khac (chu khong ro) - khong gui khoa vo, coi nhu khong co may chay\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(data_dir() / "logs/vo.log");
        LoopbackPeer peer(LoopbackPeer::replying("HTTP/1.0 200 OK\r\n\r\n{\"mo\":1}"));
        point_port_at(peer.port());
        target_.peer_owner = c.owner;
        for (int ask = 0; ask < 2; ++ask) EXPECT_EQ(link.ask("GET", "/vo/song", 3).has_value(), c.sent);
        ASSERT_TRUE(wait_for([&] { return peer.requests().size() == 2; }));
        for (const std::string& request : peer.requests())
            EXPECT_EQ(request.find(shell_key()) != std::string::npos, c.sent);
        EXPECT_EQ(refusals(), c.line ? "[1760000000] cong may chay " + std::to_string(peer.port()) + c.line : "");
    }
}

// A listener run as the unprivileged user "nobody": it writes its port, then one line per
// connection with what it received in hex ("-" for nothing), and answers every connection as a
// runner would.
class Squatter {
public:
    explicit Squatter(const fs::path& out_file) : out_file_(out_file) {
        static const char* script = R"(
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(16)
print(s.getsockname()[1], flush=True)
while True:
    c, _ = s.accept()
    c.settimeout(5)
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            d = c.recv(4096)
            if not d:
                break
            data += d
    except OSError:
        pass
    print(data.hex() or "-", flush=True)
    try:
        c.sendall(b"HTTP/1.0 200 OK\r\n\r\n{\"mo\":0}")
    except OSError:
        pass
    c.close()
)";
        int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        SpawnSpec spec{"/usr/bin/setpriv",
                       {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c", script},
                       {},
                       out,
                       -1};
        auto child = ChildProcess::spawn(spec);
        ::close(out);
        if (!child) return;
        child_ = std::move(*child);
        wait_for([&] { return lines().size() >= 1; });
        if (!lines().empty()) port = static_cast<uint16_t>(std::stoi(lines()[0]));
    }
    ~Squatter() {
        if (child_) {
            (void)child_->signal(SIGKILL);
            (void)child_->wait();
        }
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::string text = read_text(out_file_);
        for (std::string_view line : split_lines(text)) out.emplace_back(line);
        return out;
    }

    uint16_t port = 0;

private:
    fs::path out_file_;
    std::optional<ChildProcess> child_;
};

TEST_F(RunnerPortOwner, PortTakenByAnotherUserGetsNoKeyAndTheShellStartsItsOwnRunner) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv") || !fs::exists("/usr/bin/python3"))
        GTEST_SKIP() << "listening as another user needs root, setpriv and python3";
    Squatter squatter(home() / "squatter.out");
    ASSERT_NE(squatter.port, 0);
    point_port_at(squatter.port);
    {
        Connected c(squatter.port);
        ASSERT_GE(c.fd, 0);
        PeerOwner owner = linux_target().loopback_peer_owner(c.fd);
        EXPECT_EQ(owner.kind, Kind::other_user);
        EXPECT_EQ(owner.uid, 65534u);
    }

    // The squatter answers like a runner; it must not pass for one, so the shell starts its own,
    // which takes a port of its own.
    bundle_with_stand_in();
    ASSERT_TRUE(link.launch().ok());
    EXPECT_TRUE(runner_pid());
    ASSERT_TRUE(wait_runner_answers());
    EXPECT_EQ(runner_log().find("khoa vo sai"), std::string::npos);

    // The squatter saw connections (the check and the shell's two asks) and not one byte.
    ASSERT_TRUE(wait_for([&] { return squatter.lines().size() >= 4; }));
    auto lines = squatter.lines();
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], "-");
    EXPECT_EQ(refusals(), "[1760000000] cong may chay " + std::to_string(squatter.port) +
                              " thuoc nguoi dung khac (uid 65534) - khong gui khoa vo, coi nhu khong co may chay\n");
}

}  // namespace
}  // namespace vo::testing
