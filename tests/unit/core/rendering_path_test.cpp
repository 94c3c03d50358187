/*
 * Checks choose_rendering_path, which reads a machine laid out under a fixture root (render nodes
 * in dev/dri, the proprietary driver's proc entry or its line in proc/modules) together with the
 * user's environment, and returns WebKit variables to set plus one log line. A name the user set
 * stands, and the shell sets nothing for it. For the rest, a machine without a GPU loses
 * compositing and the proprietary driver loses DMABUF. apply_rendering_path puts the choice into
 * this process only, while children get the user's own values.
 */
#include "core/rendering_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "core/child_process.h"
#include "core/env.h"
#include "home_fixture.h"

namespace vo::testing {
namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

// A machine as the decision sees it, laid out under a fixture root.
struct Machine {
    // Adds a card and a render node under dev/dri; without them the machine counts as having no
    // GPU.
    bool render_node = false;
    bool nvidia_proc = false;        // proc/driver/nvidia/version
    std::string modules;             // proc/modules
};

// Each case gets its own root. proc always exists, so an absent driver shows as an absent file,
// and an empty modules string writes no modules file at all.
fs::path lay_out(const TempDir& tmp, const std::string& name, const Machine& m) {
    fs::path root = tmp.path() / name;
    fs::create_directories(root / "proc");
    if (m.render_node) {
        write_text(root / "dev/dri/card0", "");
        write_text(root / "dev/dri/renderD128", "");
    }
    if (m.nvidia_proc) write_text(root / "proc/driver/nvidia/version", "NVRM version: NVIDIA UNIX x86_64 Kernel Module  550.54.14\n");
    if (!m.modules.empty()) write_text(root / "proc/modules", m.modules);
    return root;
}

// The module named exactly nvidia is loaded here. Another case shows that nvidiafb, which only
// starts with that name, does not count.
const std::string kNvidiaModules =
    "nvidia_uvm 1540096 0 - Live 0x0000000000000000 (POE)\n"
    "nvidia_drm 77824 4 - Live 0x0000000000000000 (POE)\n"
    "nvidia 54345728 56 nvidia_uvm,nvidia_modeset, Live 0x0000000000000000 (POE)\n";

TEST(RenderingPath, KnownBadDriversLoseDmabufAndMachinesWithoutGpuLoseCompositingUnlessTheUserChose) {
    struct Case {
        const char* name;
        Machine machine;
        std::map<std::string, std::string> user;
        Variables set;
        std::string line;
    };
    // Whenever the user set a name, that name is left out of the variables, even where the shell's
    // rule would give the same value (the last two cases). The log line then shows the user's
    // NAME=value in place of the shell's choice for it.
    const Case cases[] = {
        {"a GPU with a free driver keeps WebKit's defaults", {true, false, "amdgpu 12345 3 - Live 0x0\n"}, {}, {},
         "cach ve trang: tang toc gpu"},
        {"NVIDIA's driver seen in /proc/driver", {true, true, ""}, {}, {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}},
         "cach ve trang: tang toc gpu, tat dmabuf (driver nvidia rieng)"},
        {"NVIDIA's module loaded, its /proc/driver hidden (a container)", {true, false, kNvidiaModules}, {},
         {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}, "cach ve trang: tang toc gpu, tat dmabuf (driver nvidia rieng)"},
        // nouveau, and modules whose names only begin like NVIDIA's, are not its proprietary driver.
        {"nouveau is not the proprietary driver", {true, false, "nouveau 2256896 3 - Live 0x0\nnvidiafb 1 0 - Live 0x0\n"},
         {}, {}, "cach ve trang: tang toc gpu"},
        {"no GPU at all", {false, false, ""}, {}, {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}},
         "cach ve trang: khong tang toc (khong co gpu)"},
        {"the user's DMABUF switch stands on NVIDIA, even when it turns DMABUF on", {true, true, ""},
         {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}}, {},
         "cach ve trang: tang toc gpu, WEBKIT_DISABLE_DMABUF_RENDERER=0 cua nguoi dung"},
        {"the user's compositing switch stands without a GPU", {false, false, ""},
         {{"WEBKIT_DISABLE_COMPOSITING_MODE", "0"}}, {},
         "cach ve trang: WEBKIT_DISABLE_COMPOSITING_MODE=0 cua nguoi dung"},
        {"the user's compositing switch and NVIDIA's DMABUF rule are independent", {true, true, ""},
         {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}, {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}},
         "cach ve trang: WEBKIT_DISABLE_COMPOSITING_MODE=1 cua nguoi dung, tat dmabuf (driver nvidia rieng)"},
        {"both of the user's switches, nothing set by the shell", {false, true, ""},
         {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}, {},
         "cach ve trang: WEBKIT_DISABLE_COMPOSITING_MODE=1 cua nguoi dung, WEBKIT_DISABLE_DMABUF_RENDERER=1 cua nguoi dung"},
    };
    TempDir tmp;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Numbered roots keep one case's files out of the next.
        RenderingPath path = choose_rendering_path(lay_out(tmp, std::to_string(n++), c.machine), Env(c.user));
        EXPECT_EQ(path.variables, c.set);
        EXPECT_EQ(path.log_line, c.line);
    }
}

TEST(RenderingPath, AnUnreadableMachineCountsAsOneWithoutGpuOrNvidia) {
    // A root that does not exist reads as no render node and no driver, so only compositing is
    // turned off.
    RenderingPath path = choose_rendering_path("/nonexistent-root-for-test", Env());
    EXPECT_EQ(path.variables, (Variables{{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}));
}

// What the shell sets for its web views stays in the shell: the runner and every other child
// get the user's environment, the user's own switches included.
TEST(RenderingPath, ChildrenGetTheUsersSwitchesButNotTheShells) {
    TempDir tmp;
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "0", 1);
    ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
    // No GPU and NVIDIA's module: the shell turns compositing off and leaves DMABUF to the user.
    apply_rendering_path(choose_rendering_path(lay_out(tmp, "m", {false, false, kNvidiaModules}), Env::from_process()));
    // apply_rendering_path wrote the shell's choice into this process's own environment.
    EXPECT_EQ(std::string(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE")), "1");

    // The child prints what it inherited. Compositing is unset because the shell's value is
    // withheld, and DMABUF is 0 because the user set it.
    auto child = ChildProcess::spawn(
        {"/bin/sh",
         {"-c", "echo \"${WEBKIT_DISABLE_COMPOSITING_MODE-unset} ${WEBKIT_DISABLE_DMABUF_RENDERER-unset}\""},
         {},
         -1,
         -1,
         true});
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(child->read_all_stdout(), "unset 0\n");
    child->wait();
    // Env::for_children gives the same filtered view without spawning anything.
    EXPECT_FALSE(Env::for_children().get("WEBKIT_DISABLE_COMPOSITING_MODE"));
    EXPECT_EQ(Env::for_children().get("WEBKIT_DISABLE_DMABUF_RENDERER"), "0");
    ::unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
    ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
}

}  // namespace
}  // namespace vo::testing
