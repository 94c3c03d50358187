#pragma once
#include <algorithm>

#include "fixtures.h"
#include "runner_fixture.h"

namespace vo::testing {

// The runner's world with an App on the fake platform, for the application's own uses of the
// runner (commands, registration): its link reports as the application does.
class AppRunnerFixture : public RunnerFixture {
protected:
    AppRunnerFixture() : RunnerFixture(test_config()) {}

    int events(const std::string& call) {
        auto calls = shell_.calls_copy();
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

    FakeDesktop shell_;
    RunnerReports reports_{shell_};
    RunnerLink app_link_{config_, target_, paths_, state_, clock_, reports_};
    App app{config_, target_, env_, paths_, shell_, shell_, app_link_, state_, clock_, {"morvessin"}};
};

}  // namespace vo::testing
