#pragma once
// What the application makes of the runner link's reports: the pages hear of launches and of
// a runner given up, the tray tooltip shows the open profiles, and workers run as the
// desktop's threads.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runner/runner_observer.h"

namespace vo {

class Desktop;

// The tray tooltip for a count (none, 0 and kNoCount show the product name alone).
std::string tooltip_text(std::optional<uint64_t> count);

class RunnerReports final : public RunnerObserver {
public:
    explicit RunnerReports(Desktop& desktop) : desktop_(desktop) {}

    // may-chay-doi with true.
    void launched() override;
    // may-chay-hong with the restart count.
    void gave_up(int restarts) override;
    // The tray tooltip, when there is a tray.
    void open_profiles_changed(std::optional<uint64_t> count) override;
    void start_worker(std::string_view name, std::function<void()> body) override;

private:
    Desktop& desktop_;
};

}  // namespace vo
