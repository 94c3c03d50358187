// Machine identity on macOS, from tool outputs written the way the real tools print them.
#include <gtest/gtest.h>

#include "core/env.h"
#include "core/machine_identity.h"
#include "core/target.h"
#include "platform/tool_output.h"
#include "fake_probe.h"

namespace vo::testing {
namespace {

// The exact command lines the code runs; tools is keyed by them and runs records them, so the
// order test compares these same strings.
const char* kIoreg = "/usr/sbin/ioreg -rd1 -c IOPlatformExpertDevice";
const char* kScutil = "/usr/sbin/scutil --get ComputerName";
const char* kIfconfig = "/sbin/ifconfig en0";
const char* kDiskutil = "/usr/sbin/diskutil info /";

// Puts the serial and UUID lines, either of which may be empty, among other quoted and <...>
// properties, so parsing has to pick lines by key.
std::string ioreg_output(const std::string& serial_line, const std::string& uuid_line) {
    return "+-o MacBookPro16,1  <class IOPlatformExpertDevice, id 0x100000110, registered, matched, active, busy 0 "
           "(123 ms), retain 35>\n"
           "    {\n"
           "      \"IOPolledInterface\" = \"AppleARMWatchdogTimerHibernateHandler is not serializable\"\n"
           "      \"compatible\" = <\"MacBookPro16,1\">\n"
           "      \"board-id\" = <\"Mac-E1008331FDC96864\">\n" +
           serial_line +
           "      \"platform-feature\" = <0200000000000000>\n" + uuid_line +
           "      \"manufacturer\" = <\"Apple Inc.\">\n"
           "      \"model\" = <\"MacBookPro16,1\">\n"
           "    }\n"
           "  \n";
}

const std::string kSerialLine = "      \"IOPlatformSerialNumber\" = \"C02ZX1ABMD6T\"\n";
const std::string kUuidLine = "      \"IOPlatformUUID\" = \"3F2504E0-4F89-11D3-9A0C-0305E82C3301\"\n";

// The MAC is read from the tab-indented ether line, which ends in a space.
const std::string kIfconfigOutput =
    "en0: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500\n"
    "\toptions=400<CHANNEL_IO>\n"
    "\tether a4:83:e7:1c:2d:3e \n"
    "\tinet6 fe80::1c8a:5b2e:9d0f:4a11%en0 prefixlen 64 secured scopeid 0x6 \n"
    "\tinet 192.168.1.23 netmask 0xffffff00 broadcast 192.168.1.255\n"
    "\tnd6 options=201<PERFORMNUD,DAD>\n"
    "\tmedia: autoselect\n"
    "\tstatus: active\n";

// uuid_line goes right above "Disk / Partition UUID", which carries the same value; the case
// without a Volume UUID line shows that other line is not used.
std::string diskutil_output(const std::string& uuid_line) {
    return "   Device Identifier:         disk1s5s1\n"
           "   Device Node:               /dev/disk1s5s1\n"
           "   Whole:                     No\n"
           "   Part of Whole:             disk1\n"
           "\n"
           "   Volume Name:               Macintosh HD\n"
           "   Mounted:                   Yes\n"
           "   Mount Point:               /\n"
           "\n"
           "   File System Personality:   APFS\n"
           "   Type (Bundle):             apfs\n"
           "   Name (User Visible):       APFS\n"
           "   Owners:                    Enabled\n"
           "\n" +
           uuid_line +
           "   Disk / Partition UUID:     7B4D2C1A-9E3F-4A5B-8C6D-1E2F3A4B5C6D\n"
           "\n"
           "   Media Type:                Generic\n"
           "   SMART Status:              Verified\n";
}

const std::string kVolumeLine = "   Volume UUID:               7B4D2C1A-9E3F-4A5B-8C6D-1E2F3A4B5C6D\n";

// A Mac whose tools all answer.
FakeProbe full_mac() {
    FakeProbe p;
    p.tools[kIoreg] = ioreg_output(kSerialLine, kUuidLine);
    // The trailing newline is dropped from the name.
    p.tools[kScutil] = "Lan's MacBook Pro\n";
    p.tools[kIfconfig] = kIfconfigOutput;
    p.tools[kDiskutil] = diskutil_output(kVolumeLine);
    return p;
}

// Holds the three results read from one probe.
struct Identity {
    std::string name;
    std::string fingerprint;
    nlohmann::ordered_json components;
};

// Name, fingerprint and components are read in this order from the same probe, so its runs list
// grows across all three.
Identity read_identity(FakeProbe& p, const Env& env = Env{}) {
    const Target& mac = macos_target();
    return {machine_name(mac, env, p), machine_fingerprint(mac, env, p), machine_components(mac, env, p)};
}

TEST(MacIdentity, AllToolsAnswering) {
    FakeProbe p = full_mac();
    Identity id = read_identity(p);
    EXPECT_EQ(id.name, "Lan's MacBook Pro");
    // With IOPlatformUUID present the fingerprint is that UUID.
    EXPECT_EQ(id.fingerprint, "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    // ordered_json keeps insertion order: guid, mac, o_dia, then so_may from the serial line.
    EXPECT_EQ(id.components.dump(),
              R"({"guid":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","mac":"a4:83:e7:1c:2d:3e",)"
              R"("o_dia":"7B4D2C1A-9E3F-4A5B-8C6D-1E2F3A4B5C6D","so_may":"C02ZX1ABMD6T"})");
}

TEST(MacIdentity, ComponentsRunExactlyTheFourToolsInOrder) {
    FakeProbe p = full_mac();
    // machine_components alone runs ioreg, scutil, then ioreg again; no output is reused between
    // reads.
    machine_components(macos_target(), Env{}, p);
    EXPECT_EQ(p.runs, (std::vector<std::string>{kIoreg, kScutil, kIoreg, kIfconfig, kDiskutil}));

    // Without a platform UUID the fingerprint asks for the name as well.
    FakeProbe q = full_mac();
    q.tools[kIoreg] = ioreg_output(kSerialLine, "");
    // Without a UUID, scutil runs once more, for six runs in all.
    machine_components(macos_target(), Env{}, q);
    EXPECT_EQ(q.runs, (std::vector<std::string>{kIoreg, kScutil, kScutil, kIoreg, kIfconfig, kDiskutil}));
}

// Outputs that lose one member, or move the fingerprint to the name.
TEST(MacIdentity, DegradedToolOutputs) {
    // Each case swaps the ioreg, ifconfig and diskutil outputs; scutil still answers, so the name
    // stays fixed and is also the fingerprint wherever ioreg gives no usable UUID.
    struct Case {
        const char* what;
        std::string ioreg, ifconfig, diskutil;
        std::string fingerprint;
        std::string components;
    };
    const std::string name = "Lan's MacBook Pro";
    // Ends with the closing brace so that a case prefixes "{" or the guid member.
    const std::string all_but_guid =
        R"("mac":"a4:83:e7:1c:2d:3e","o_dia":"7B4D2C1A-9E3F-4A5B-8C6D-1E2F3A4B5C6D","so_may":"C02ZX1ABMD6T"})";
    const std::string guid = R"({"guid":"3F2504E0-4F89-11D3-9A0C-0305E82C3301",)";
    const std::string uuid = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    auto serial = [](const std::string& v) { return "      \"IOPlatformSerialNumber\" = \"" + v + "\"\n"; };
    const std::string no_serial =
        guid + R"("mac":"a4:83:e7:1c:2d:3e","o_dia":"7B4D2C1A-9E3F-4A5B-8C6D-1E2F3A4B5C6D"})";
    // UUID problems drop guid and move the fingerprint to the name, and an empty first UUID line
    // hides a valid later one; an ioreg that cannot run also drops so_may. Placeholder serials
    // drop so_may, padding is trimmed; no usable ether address drops mac; a Volume UUID is trimmed
    // of spaces, tabs and CRLF, and a line without a colon counts as absent.
    std::vector<Case> cases = {
        {"no UUID line", ioreg_output(kSerialLine, ""), kIfconfigOutput, diskutil_output(kVolumeLine), name,
         "{" + all_but_guid},
        {"empty UUID", ioreg_output(kSerialLine, "      \"IOPlatformUUID\" = \"\"\n"), kIfconfigOutput,
         diskutil_output(kVolumeLine), name, "{" + all_but_guid},
        {"UUID line without a quoted value", ioreg_output(kSerialLine, "      \"IOPlatformUUID\" = <00>\n"),
         kIfconfigOutput, diskutil_output(kVolumeLine), name, "{" + all_but_guid},
        {"only the first UUID line counts",
         ioreg_output(kSerialLine, "      \"IOPlatformUUID\" = \"\"\n" + kUuidLine), kIfconfigOutput,
         diskutil_output(kVolumeLine), name, "{" + all_but_guid},
        {"ioreg cannot run", "", kIfconfigOutput, diskutil_output(kVolumeLine), name,
         R"({"mac":"a4:83:e7:1c:2d:3e","o_dia":"7B4D2C1A-9E3F-4A5B-8C6D-1E2F3A4B5C6D"})"},
        {"serial 0", ioreg_output(serial("0"), kUuidLine), kIfconfigOutput, diskutil_output(kVolumeLine), uuid,
         no_serial},
        {"serial Default String", ioreg_output(serial("Default String"), kUuidLine), kIfconfigOutput,
         diskutil_output(kVolumeLine), uuid, no_serial},
        {"serial dEFAULT sTRING padded", ioreg_output(serial("  dEFAULT sTRING "), kUuidLine), kIfconfigOutput,
         diskutil_output(kVolumeLine), uuid, no_serial},
        {"serial NONE", ioreg_output(serial("NONE"), kUuidLine), kIfconfigOutput, diskutil_output(kVolumeLine),
         uuid, no_serial},
        {"serial blank", ioreg_output(serial("   "), kUuidLine), kIfconfigOutput, diskutil_output(kVolumeLine),
         uuid, no_serial},
        {"serial padded", ioreg_output(serial(" C02ZX1ABMD6T\t"), kUuidLine), kIfconfigOutput,
         diskutil_output(kVolumeLine), uuid, guid + all_but_guid},
        {"no en0 (ifconfig prints nothing)", ioreg_output(kSerialLine, kUuidLine), "",
         diskutil_output(kVolumeLine), uuid,
         guid + R"("o_dia":"7B4D2C1A-9E3F-4A5B-8C6D-1E2F3A4B5C6D","so_may":"C02ZX1ABMD6T"})"},
        {"en0 without an ether line",
         ioreg_output(kSerialLine, kUuidLine),
         "en0: flags=8822<BROADCAST,SMART,SIMPLEX,MULTICAST> mtu 1500\n\toptions=400<CHANNEL_IO>\n"
         "\tmedia: autoselect (<unknown type>)\n\tstatus: inactive\n\tethernet 1\n",
         diskutil_output(kVolumeLine), uuid,
         guid + R"("o_dia":"7B4D2C1A-9E3F-4A5B-8C6D-1E2F3A4B5C6D","so_may":"C02ZX1ABMD6T"})"},
        {"ether line without an address", ioreg_output(kSerialLine, kUuidLine), "en0: flags=0\n\tether \n",
         diskutil_output(kVolumeLine), uuid,
         guid + R"("o_dia":"7B4D2C1A-9E3F-4A5B-8C6D-1E2F3A4B5C6D","so_may":"C02ZX1ABMD6T"})"},
        {"padded Volume UUID", ioreg_output(kSerialLine, kUuidLine), kIfconfigOutput,
         diskutil_output("   Volume UUID:     \t 7B4D2C1A-9E3F-4A5B-8C6D-1E2F3A4B5C6D   \r\n"), uuid,
         guid + all_but_guid},
        {"no Volume UUID line", ioreg_output(kSerialLine, kUuidLine), kIfconfigOutput, diskutil_output(""), uuid,
         guid + R"("mac":"a4:83:e7:1c:2d:3e","so_may":"C02ZX1ABMD6T"})"},
        {"Volume UUID without a colon", ioreg_output(kSerialLine, kUuidLine), kIfconfigOutput,
         diskutil_output("   Volume UUID none\n"), uuid,
         guid + R"("mac":"a4:83:e7:1c:2d:3e","so_may":"C02ZX1ABMD6T"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from full_mac keeps scutil answering.
        FakeProbe p = full_mac();
        p.tools[kIoreg] = c.ioreg;
        p.tools[kIfconfig] = c.ifconfig;
        p.tools[kDiskutil] = c.diskutil;
        Identity id = read_identity(p);
        EXPECT_EQ(id.name, name);
        EXPECT_EQ(id.fingerprint, c.fingerprint);
        EXPECT_EQ(id.components.dump(), c.components);
    }
}

// The fingerprint is the quoted text as given, spaces included, while the guid component is
// trimmed by component_value.
TEST(MacIdentity, FingerprintIsTheQuotedFieldUntrimmed) {
    FakeProbe p = full_mac();
    p.tools[kIoreg] = ioreg_output(kSerialLine, "      \"IOPlatformUUID\" = \" 3F2504E0 \"\n");
    Identity id = read_identity(p);
    EXPECT_EQ(id.fingerprint, " 3F2504E0 ");
    EXPECT_EQ(id.components["guid"], "3F2504E0");  // the component filter trims
}

// machine_name takes scutil's output trimmed when not blank; else COMPUTERNAME as set, even empty
// or padded, when it is valid UTF-8; else HOSTNAME when valid UTF-8; else "may-khong-ten".
TEST(MacIdentity, MachineNameFallbacks) {
    struct Case {
        const char* what;
        std::string scutil;
        std::map<std::string, std::string> env;
        std::string expected;
    };
    std::vector<Case> cases = {
        {"scutil trimmed", "  Studio of Lan \n", {{"COMPUTERNAME", "other"}}, "Studio of Lan"},
        {"nothing at all", "", {}, "may-khong-ten"},
        {"blank scutil, nothing set", " \n", {}, "may-khong-ten"},
        {"COMPUTERNAME untrimmed", "", {{"COMPUTERNAME", " lan-pc "}, {"HOSTNAME", "h"}}, " lan-pc "},
        {"COMPUTERNAME set but empty", "", {{"COMPUTERNAME", ""}, {"HOSTNAME", "h"}}, ""},
        {"HOSTNAME", "", {{"HOSTNAME", "lan-host"}}, "lan-host"},
        {"COMPUTERNAME not UTF-8", "", {{"COMPUTERNAME", "bad\xff"}, {"HOSTNAME", "lan-host"}}, "lan-host"},
        {"HOSTNAME not UTF-8", "", {{"HOSTNAME", "bad\xc3"}}, "may-khong-ten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProbe p = full_mac();
        p.tools[kScutil] = c.scutil;
        // Emptying ioreg removes the platform UUID, so the fingerprint must equal the name in
        // every case.
        p.tools[kIoreg] = "";
        Env env(c.env);
        EXPECT_EQ(machine_name(macos_target(), env, p), c.expected);
        EXPECT_EQ(machine_fingerprint(macos_target(), env, p), c.expected);  // no platform UUID
    }
}

// component_value trims whitespace, the no-break space U+00A0 included, then drops empty, "0",
// "none" and "default string" in any case; only whole values match, so "00", a doubled space and
// "nonexistent" are kept.
TEST(ComponentFilter, PlaceholdersAreLeftOut) {
    for (const char* placeholder : {"", "   ", "0", " 0 ", "none", "None", "NONE", "default string",
                                    "Default String", "DEFAULT STRING", "\tdefault string\n"})
        EXPECT_EQ(component_value(placeholder), std::nullopt) << "[" << placeholder << "]";
    EXPECT_EQ(component_value(" 00 "), "00");
    EXPECT_EQ(component_value("default  string"), "default  string");
    EXPECT_EQ(component_value("nonexistent"), "nonexistent");
    EXPECT_EQ(component_value("\u00a0C02ZX1\u00a0"), "C02ZX1");
}

// quoted_field returns the text after the third quote, up to the fourth or the end of the line;
// without a third quote there is nothing.
TEST(ToolOutput, QuotedFieldNeedsThreeQuotes) {
    EXPECT_EQ(quoted_field(R"("key" = "value")"), "value");
    EXPECT_EQ(quoted_field(R"("key" = "value)"), "value");
    EXPECT_EQ(quoted_field(R"("key" = value)"), std::nullopt);
    EXPECT_EQ(quoted_field(R"("a" = "b" "c")"), "b");
    EXPECT_EQ(quoted_field(""), std::nullopt);
}

}  // namespace
}  // namespace vo::testing
