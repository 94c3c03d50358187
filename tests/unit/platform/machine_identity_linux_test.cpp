// Machine identity on Linux: the machine id, routes, interfaces and mounts, from fixture files.
#include <gtest/gtest.h>

#include "core/env.h"
#include "platform/linux_identity.h"
#include "core/machine_identity.h"
#include "core/target.h"
#include "fake_probe.h"

namespace vo::testing {
namespace {

// Mirrors the header line of /proc/net/route; the header-only case shows it yields no route.
const std::string kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT           \n";

// Builds one tab-separated row; gateway, reference count, use, MTU, window and IRTT are fixed, so
// only interface, destination, flags, metric and mask vary between cases.
std::string route(const std::string& iface, const std::string& dest, const std::string& flags,
                  const std::string& metric, const std::string& mask) {
    return iface + "\t" + dest + "\t010200C0\t" + flags + "\t0\t0\t" + metric + "\t" + mask + "\t0\t0\t0     \n";
}

// parse_machine_id takes exactly 32 hex digits in either case with at most one trailing newline,
// and gives them as 16 bytes in written order, two digits per byte.
TEST(LinuxIdentity, MachineIdFile) {
    Id128 expected = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    EXPECT_EQ(parse_machine_id("0123456789abcdef0123456789abcdef\n"), expected);
    EXPECT_EQ(parse_machine_id("0123456789abcdef0123456789abcdef"), expected);
    EXPECT_EQ(parse_machine_id("0123456789ABCDEF0123456789ABCDEF\n"), expected);
    // Each of these is rejected, among them empty text, a bare newline, a word, 31 or 33 digits, a
    // non-hex digit and a second trailing newline.
    for (const char* bad : {"", "\n", "uninitialized\n", "00000000000000000000000000000000\n",
                            "0123456789abcdef0123456789abcde\n", "0123456789abcdef0123456789abcdef0\n",
                            "0123456789abcdef0123456789abcdeg\n", "0123456789abcdef0123456789abcdef\n\n"})
        EXPECT_EQ(parse_machine_id(bad), std::nullopt) << "[" << bad << "]";
}

TEST(LinuxIdentity, AppSpecificIdMatchesSystemdDerivation) {
    // Reference value from HMAC-SHA256(key = machine id, message = app id), version 4 bits set,
    // the derivation `systemd-id128 machine-id --app-specific=a0a8fe33831f456bbc21a1aed73c09b1` uses.
    Id128 machine = *parse_machine_id("0123456789abcdef0123456789abcdef");
    Id128 app = *parse_machine_id("a0a8fe33831f456bbc21a1aed73c09b1");
    EXPECT_EQ(app_specific_uuid(machine, app), "bcd2eabb-488b-4116-ab30-a74739d12bda");
    // The ids differ only in the last digit; the result must still change, so the machine id
    // really enters the derivation.
    Id128 other = *parse_machine_id("0123456789abcdef0123456789abcdee");
    EXPECT_NE(app_specific_uuid(other, app), app_specific_uuid(machine, app));
}

// A default route is destination 0 with mask 0 and counts only when up; among those the lowest
// metric wins and a tie keeps the earlier row.
TEST(LinuxIdentity, DefaultRouteInterface) {
    struct Case {
        const char* what;
        std::string table;
        std::optional<std::string> expected;
    };
    // Flags 0001 and 0003 both count as up and 0002 does not, so eth1's row in the fourth case is
    // passed over while wg0's 0001 row wins its tie.
    std::vector<Case> cases = {
        {"one default route",
         kRouteHeader + route("eth0", "00000000", "0003", "0", "00000000") +
             route("eth0", "000200C0", "0001", "0", "00FFFFFF"),
         "eth0"},
        {"the lowest metric wins",
         kRouteHeader + route("wlp2s0", "00000000", "0003", "600", "00000000") +
             route("enp3s0", "00000000", "0003", "100", "00000000"),
         "enp3s0"},
        {"a tie keeps the first",
         kRouteHeader + route("wg0", "00000000", "0001", "50", "00000000") +
             route("eth0", "00000000", "0003", "50", "00000000"),
         "wg0"},
        {"routes that are not up do not count",
         kRouteHeader + route("eth1", "00000000", "0002", "0", "00000000") +
             route("eth0", "000200C0", "0001", "0", "00FFFFFF"),
         std::nullopt},
        {"only link routes", kRouteHeader + route("eth0", "000200C0", "0001", "0", "00FFFFFF"), std::nullopt},
        {"a split default (0.0.0.0/1) is no default",
         kRouteHeader + route("tun0", "00000000", "0003", "0", "00000080"), std::nullopt},
        {"header only", kRouteHeader, std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(default_route_interface(c.table), c.expected);
    }
}

// The two flags in NetInterface are positional: the first is set only on lo, the second only on
// enp3s0, wlp2s0 and eth9. The default route's interface is used when its address is usable;
// otherwise one with the second flag, then any other; lo and empty or all-zero addresses never
// count.
TEST(LinuxIdentity, PrimaryHardwareAddress) {
    NetInterface lo{"lo", "00:00:00:00:00:00", true, false};
    NetInterface docker{"docker0", "02:42:ac:11:00:01", false, false};
    NetInterface eth{"enp3s0", "3c:7c:3f:1a:2b:4c", false, true};
    NetInterface wifi{"wlp2s0", "f8:e4:e3:55:66:77", false, true};
    NetInterface tun{"tun0", "", false, false};
    NetInterface zero{"eth9", "00:00:00:00:00:00", false, true};
    struct Case {
        const char* what;
        std::optional<std::string> default_iface;
        std::vector<NetInterface> interfaces;
        std::optional<std::string> expected;
    };
    // In the tunnel case wlp2s0 is listed before enp3s0 yet enp3s0 is chosen, so list order alone
    // does not decide among interfaces with the second flag.
    std::vector<Case> cases = {
        {"the default route's interface", "wlp2s0", {lo, docker, eth, wifi}, wifi.address},
        {"default over a tunnel without an address: a physical one", "tun0", {lo, docker, tun, wifi, eth},
         eth.address},
        {"no default route: physical before virtual", std::nullopt, {docker, lo, wifi}, wifi.address},
        {"only virtual interfaces", std::nullopt, {lo, docker}, docker.address},
        {"all-zero addresses never count", "eth9", {lo, zero}, std::nullopt},
        {"loopback only", "lo", {lo}, std::nullopt},
        {"nothing listed", "eth0", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(primary_hardware_address(c.default_iface, c.interfaces), c.expected);
    }
}

// root_mount reads mountinfo lines: the third field is the device number, the fifth the mount
// point, and the source comes two fields after the lone "-" separator, so any number of optional
// fields may precede it.
TEST(LinuxIdentity, RootMount) {
    const std::string proc = "22 28 0:21 / /proc rw,relatime - proc proc rw\n";
    auto m = root_mount(proc + "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->device_number, "254:0");
    EXPECT_EQ(m->source, "/dev/vda");

    // Optional fields before the separator; an over-mount at / hides the first.
    m = root_mount("1 0 8:2 / / rw shared:1 master:2 - ext4 /dev/sda2 rw\n" + proc +
                   "40 1 0:45 / / rw,relatime shared:9 - overlay overlay rw,lowerdir=/l\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->device_number, "0:45");
    EXPECT_EQ(m->source, "overlay");

    // \040 is mountinfo's octal escape for a space and is decoded in the source.
    m = root_mount("1 0 259:2 / / rw - ext4 /dev/disk\\040one rw\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->source, "/dev/disk one");

    EXPECT_EQ(root_mount(proc), std::nullopt);
    // A line cut before the separator has no source and gives no mount.
    EXPECT_EQ(root_mount("1 0 8:2 / / rw\n"), std::nullopt);  // truncated line
    EXPECT_EQ(root_mount(""), std::nullopt);
}

// A desktop with a machine id, Ethernet behind the default route, Docker, and / on NVMe.
FakeProbe linux_desktop() {
    FakeProbe p;
    p.host = "ban-lam-viec";
    p.files["/etc/machine-id"] = "0123456789abcdef0123456789abcdef\n";
    // enp3s0 carries both the default route, metric 100, and a link route, so the mac component
    // comes from enp3s0.
    p.files["/proc/net/route"] = kRouteHeader + route("enp3s0", "00000000", "0003", "100", "00000000") +
                                 route("enp3s0", "0001A8C0", "0001", "100", "00FFFFFF");
    // Each listed interface has address and type files; only enp3s0 also has a device link.
    p.dirs["/sys/class/net"] = {"docker0", "enp3s0", "lo"};
    p.files["/sys/class/net/lo/address"] = "00:00:00:00:00:00\n";
    p.files["/sys/class/net/lo/type"] = "772\n";
    p.files["/sys/class/net/docker0/address"] = "02:42:ac:11:00:01\n";
    p.files["/sys/class/net/docker0/type"] = "1\n";
    p.files["/sys/class/net/enp3s0/address"] = "3c:7c:3f:1a:2b:4c\n";
    p.files["/sys/class/net/enp3s0/type"] = "1\n";
    p.links["/sys/class/net/enp3s0/device"] = "../../../0000:03:00.0";
    // / is mounted first here; its device number 259:2 is the key of the /sys/dev/block link
    // below.
    p.files["/proc/self/mountinfo"] =
        "24 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
        "25 24 0:22 / /sys rw,nosuid shared:7 - sysfs sysfs rw\n"
        "26 24 259:1 / /boot/efi rw,relatime shared:30 - vfat /dev/nvme0n1p1 rw\n";
    // The link ends in nvme0n1p2, which matches the target of one by-uuid link; that uuid names
    // the root volume, while the other belongs to the /boot/efi partition.
    p.links["/sys/dev/block/259:2"] = "../../devices/pci0000:00/0000:00:1d.0/0000:04:00.0/nvme/nvme0/nvme0n1/nvme0n1p2";
    p.dirs["/dev/disk/by-uuid"] = {"5A1B-2C3D", "d2f1c0a8-6e4b-4c7a-9b1e-3f2a1d0c9e8b"};
    p.links["/dev/disk/by-uuid/5A1B-2C3D"] = "../../nvme0n1p1";
    p.links["/dev/disk/by-uuid/d2f1c0a8-6e4b-4c7a-9b1e-3f2a1d0c9e8b"] = "../../nvme0n1p2";
    return p;
}

// Component map for the Linux target, with an empty environment unless one is passed.
nlohmann::ordered_json components(FakeProbe& p, const Env& env = Env{}) {
    return machine_components(linux_target(), env, p);
}

TEST(LinuxIdentity, DesktopMachine) {
    FakeProbe p = linux_desktop();
    // HOSTNAME is set, but the probe's host name is the one used.
    Env env(std::map<std::string, std::string>{{"HOSTNAME", "ignored"}});
    EXPECT_EQ(machine_name(linux_target(), env, p), "ban-lam-viec");
    // Same value as the derivation test, since the fixture holds the same machine id.
    EXPECT_EQ(machine_fingerprint(linux_target(), env, p), "bcd2eabb-488b-4116-ab30-a74739d12bda");
    // Members appear in this order: guid, the default-route interface's address, then the root
    // volume's uuid.
    EXPECT_EQ(components(p, env).dump(),
              R"({"guid":"bcd2eabb-488b-4116-ab30-a74739d12bda","mac":"3c:7c:3f:1a:2b:4c",)"
              R"("o_dia":"d2f1c0a8-6e4b-4c7a-9b1e-3f2a1d0c9e8b"})");
    EXPECT_TRUE(p.runs.empty());  // no tool is run on Linux
}

TEST(LinuxIdentity, TwoMachinesDiffer) {
    FakeProbe a = linux_desktop();
    FakeProbe b = linux_desktop();
    // Only the machine id differs, and the fingerprint must follow it.
    b.files["/etc/machine-id"] = "fedcba9876543210fedcba9876543210\n";
    EXPECT_NE(machine_fingerprint(linux_target(), Env{}, a), machine_fingerprint(linux_target(), Env{}, b));
    // The raw machine id never leaves the machine.
    EXPECT_EQ(components(a).dump().find("0123456789abcdef"), std::string::npos);
}

// root_volume_uuid finds the device behind / and returns the by-uuid name whose link ends at that
// device.
TEST(LinuxIdentity, RootVolumeFoundThroughItsSource) {
    struct Case {
        const char* what;
        std::string mountinfo;
        std::map<std::string, std::string> links;
        std::vector<std::string> by_uuid;
        std::optional<std::string> expected;
    };
    // A btrfs root at 0:31 and a mapper source both resolve through the source path, /dev/root
    // through /sys/dev/block by device number, and a by-uuid name's \x2d escape comes back as '-'.
    std::vector<Case> cases = {
        {"btrfs: no block device behind 0:31, the source names it",
         "24 1 0:31 /@ / rw,relatime shared:1 - btrfs /dev/sda2 rw,subvol=/@\n",
         {{"/dev/disk/by-uuid/0e1c7a52-8f3b-4d9a-a1c2-5e6f7a8b9c0d", "../../sda2"}},
         {"0e1c7a52-8f3b-4d9a-a1c2-5e6f7a8b9c0d"},
         "0e1c7a52-8f3b-4d9a-a1c2-5e6f7a8b9c0d"},
        {"encrypted root through a mapper link",
         "24 1 254:0 / / rw,relatime - ext4 /dev/mapper/vg-root rw\n",
         {{"/dev/mapper/vg-root", "../dm-0"}, {"/dev/disk/by-uuid/7c3e9a10-2b4d-4e6f-8a1b-9c0d1e2f3a4b", "../../dm-0"}},
         {"7c3e9a10-2b4d-4e6f-8a1b-9c0d1e2f3a4b"},
         "7c3e9a10-2b4d-4e6f-8a1b-9c0d1e2f3a4b"},
        {"/dev/root found by its device number",
         "24 1 8:1 / / rw - ext4 /dev/root rw\n",
         {{"/sys/dev/block/8:1", "../../devices/pci0000:00/ata1/host0/block/sda/sda1"},
          {"/dev/disk/by-uuid/1f2e\\x2d3d4c", "../../sda1"}},
         {"1f2e\\x2d3d4c"},
         "1f2e-3d4c"},
        {"container overlay: nothing to find", "40 1 0:45 / / rw - overlay overlay rw\n", {}, {}, std::nullopt},
        {"no by-uuid folder", "24 1 8:1 / / rw - ext4 /dev/sda1 rw\n", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProbe p = linux_desktop();
        p.files["/proc/self/mountinfo"] = c.mountinfo;
        // The case's links replace the fixture's wholly, so only links a case lists can be
        // followed.
        p.links = c.links;
        p.dirs["/dev/disk/by-uuid"] = c.by_uuid;
        EXPECT_EQ(linux_target().root_volume_uuid(p), c.expected);
    }
}

TEST(LinuxIdentity, BareContainerFallsBackToTheName) {
    FakeProbe p;  // no machine id, no routes, no interfaces, no mount table
    p.host = "c0ffee";
    // With no machine id the fingerprint falls back to the host name, and the component map is
    // empty.
    EXPECT_EQ(machine_fingerprint(linux_target(), Env{}, p), "c0ffee");
    EXPECT_EQ(components(p).dump(), "{}");

    p.host = "";
    // No host name and no HOSTNAME gives this fixed name; the next line shows HOSTNAME filling in
    // when the host name is empty.
    EXPECT_EQ(machine_name(linux_target(), Env{}, p), "may-khong-ten");
    EXPECT_EQ(machine_name(linux_target(), Env(std::map<std::string, std::string>{{"HOSTNAME", "from-env"}}), p), "from-env");

    // The older D-Bus location of the machine id still counts.
    p.files["/var/lib/dbus/machine-id"] = "0123456789abcdef0123456789abcdef\n";
    // The fallback file with the same contents yields the same fingerprint as /etc/machine-id.
    EXPECT_EQ(machine_fingerprint(linux_target(), Env{}, p), "bcd2eabb-488b-4116-ab30-a74739d12bda");
}

}  // namespace
}  // namespace vo::testing
