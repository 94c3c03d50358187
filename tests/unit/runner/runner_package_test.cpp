/*
 * Tests how a launch chooses between a package Node named by a manifest and the Node bundled with
 * the shell. package_dir_from_manifest maps the manifest's version to <area>/node/<version>, or to
 * nothing when the manifest is rejected. A package Node that cannot be spawned is marked broken
 * with a "hong" file, and the bundled Node runs in the same launch. A package Node that does spawn
 * gets a "package probe" worker. When run, that worker marks the package broken and relaunches if
 * the runner has exited, and otherwise does nothing.
 */
#include "runner/runner_package.h"

#include "runner_fixture.h"

namespace vo::testing {
namespace {

TEST(RunnerPackage, ManifestRules) {
    const fs::path area = "/d/may-chay";
    struct Case {
        const char* manifest;
        const char* dir;  // nullptr: no package
    };
    // From these cases: the version must be a string starting with 'v', with a hyphen, "..", or
    // more than 20 bytes rejected. node_sha256 must be present and a string, though it may be
    // empty. The top level must be an object, extra keys are ignored, and a leading byte-order
    // mark fails.
    const Case cases[] = {
        {R"({"node_sha256":"ab","node":"v20.11.1","khac":1})", "/d/may-chay/node/v20.11.1"},
        {R"({"node_sha256":"","node":"v"})", "/d/may-chay/node/v"},
        {R"({"node_sha256":"ab","node":"v1234567890123456789"})", "/d/may-chay/node/v1234567890123456789"},
        {R"({"node_sha256":"ab","node":"v12345678901234567890"})", nullptr},  // 21 bytes
        {R"({"node_sha256":"ab","node":"v20.11-1"})", nullptr},
        {R"({"node_sha256":"ab","node":"20.11.1"})", nullptr},
        {R"({"node_sha256":"ab","node":"v../.."})", nullptr},
        {R"({"node_sha256":"ab","node":""})", nullptr},
        {R"({"node_sha256":"ab","node":20})", nullptr},
        {R"({"node_sha256":12,"node":"v20"})", nullptr},
        {R"({"node":"v20"})", nullptr},
        {R"(["node_sha256","node"])", nullptr},
        {"not json", nullptr},
        {"\xEF\xBB\xBF{\"node_sha256\":\"ab\",\"node\":\"v20\"}", nullptr},  // a byte-order mark is no JSON
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        // The package directory is the area joined with node/<version>, as in
        // /d/may-chay/node/v20.11.1.
        auto dir = package_dir_from_manifest(c.manifest, area);
        if (c.dir)
            EXPECT_EQ(dir, fs::path(c.dir));
        else
            EXPECT_EQ(dir, std::nullopt);
    }
}

class PackageProbe : public RunnerFixture {};

TEST_F(PackageProbe, PackageNodeThatDiesIsMarkedBrokenAndReplaced) {
    // Each Node writes which one it is into the runner's output log.
    bundle_with_node_script("echo shell-node \"$1\"; exec sleep 60");
    fs::path package = data_dir() / "may-chay/node/v20.11.1";
    write_text(data_dir() / "may-chay/linux_x64/gm.json", R"({"node_sha256":"ab","node":"v20.11.1"})");
    // This package Node starts, then fails with status 3. Only the probe can catch that.
    write_script(package / "node", "echo package-node; exit 3");

    ASSERT_TRUE(link.launch().ok());
    auto first = runner_pid();
    ASSERT_TRUE(first);
    // Only the package Node's launch registers a probe.
    EXPECT_EQ(observer_.worker_names(), std::vector<std::string>{"package probe"});
    // The probe looks at an exited child that has not yet been reaped, so the test waits for that
    // state first.
    ASSERT_TRUE(wait_for([&] { return exited_uncollected(*first); }));
    auto probe = observer_.workers.at(0).second;
    probe();  // its 25 seconds pass on the test clock
    EXPECT_EQ(observer_.count("launched"), 2);
    EXPECT_EQ(observer_.worker_names().size(), 1u);  // the shell Node gets no probe

    auto second = runner_pid();
    ASSERT_TRUE(second);
    fs::path marker = package / "hong";
    EXPECT_EQ(read_text(marker), "hong");
    // The first launch line is tagged as using the package Node. The marking line and the relaunch
    // come 25 seconds later, when the probe runs.
    EXPECT_EQ(vo_log(), "[1760000000] bat may chay pid " + std::to_string(*first) + " (node cua goi)\n" +
                            "[1760000025] node cua goi khong chay duoc - danh dau " + marker.string() +
                            " , quay ve node trong vo\n" + "[1760000025] bat may chay pid " +
                            std::to_string(*second) + "\n");
    std::string script = (bundle_dir() / "resources/may-chay/src/index.js").string();
    // Both Nodes write to the same output log, in launch order.
    EXPECT_TRUE(wait_for([&] {
        return read_text(data_dir() / "logs/may-chay-vo.log") == "package-node\nshell-node " + script + "\n";
    }));
}

TEST_F(PackageProbe, PackageNodeThatCannotStartIsMarkedAndTheShellNodeRunsInTheSameLaunch) {
    bundle_with_node_script("echo shell-node; exec sleep 60");
    fs::path package = data_dir() / "may-chay/node/v20";
    write_text(data_dir() / "may-chay/linux_x64/gm.json", R"({"node_sha256":"ab","node":"v20"})");
    write_text(package / "node", "#!/bin/sh\necho package-node\n");  // no exec bit

    ASSERT_TRUE(link.launch().ok());
    auto pid = runner_pid();
    ASSERT_TRUE(pid);
    fs::path marker = package / "hong";
    EXPECT_EQ(read_text(marker), "hong");
    // Here the mark comes before the only launch line, and both carry the same time, because the
    // fallback happens within one launch.
    EXPECT_EQ(vo_log(), "[1760000000] node cua goi khong chay duoc - danh dau " + marker.string() +
                            " , quay ve node trong vo\n[1760000000] bat may chay pid " + std::to_string(*pid) + "\n");
    EXPECT_TRUE(observer_.worker_names().empty());  // the shell Node needs no probe
    EXPECT_EQ(observer_.count("launched"), 1);
    EXPECT_TRUE(wait_for([&] { return read_text(data_dir() / "logs/may-chay-vo.log") == "shell-node\n"; }));
}

TEST_F(PackageProbe, RunningOrStoppedPackageRunnerIsLeftAlone) {
    bundle_with_node_script("exec sleep 60");
    fs::path package = data_dir() / "may-chay/node/v20";
    write_text(data_dir() / "may-chay/linux_x64/gm.json", R"({"node_sha256":"ab","node":"v20"})");
    // This package Node runs normally, so the probe must find nothing wrong.
    write_script(package / "node", "exec sleep 60");
    ASSERT_TRUE(link.launch().ok());
    auto probe = observer_.workers.at(0).second;
    probe();  // still running after 25 seconds: the package Node works
    link.stop();
    probe();  // stopped within the 25 seconds: no handle left to look at
    // Neither a runner that is still running nor one stopped by stop() gets marked or relaunched.
    EXPECT_FALSE(fs::exists(package / "hong"));
    EXPECT_EQ(observer_.count("launched"), 1);
}

}  // namespace
}  // namespace vo::testing
