#pragma once
// The application on the fake desktop: the configuration with the command permissions, and an
// App wired to the fake platform in a temporary HOME.
#include "app/app.h"
#include "app/command_table.h"
#include "app/runner_reports.h"
#include "core/embedded.h"
#include "fake_desktop.h"
#include "home_fixture.h"
#include "runner/runner_link.h"

namespace vo::testing {

// With the permissions of every command, as the build embeds them.
inline ShellConfig test_config() {
    ShellConfig c = core_test_config();
    c.capabilities = parse_capabilities(embedded::capability_files(), "morvessin.test", command_names()).value();
    return c;
}

// The same with an App on the fake platform, its runner link reporting as the application does.
class AppFixture : public HomeFixture {
protected:
    AppFixture() : HomeFixture(test_config()) {}

    FakeDesktop shell_;
    RunnerReports reports_{shell_};
    RunnerLink runner_link_{config_, linux_target(), paths_, state_, clock_, reports_};
    App app_{config_, linux_target(), env_, paths_, shell_, shell_, runner_link_, state_, clock_, {"morvessin"}};
};

}  // namespace vo::testing
