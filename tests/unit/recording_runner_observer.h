#pragma once
// A recording fake of the runner link's observer: every report as a line, in order, and the
// workers the link asked for, which run only when a test runs them.
#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/shared_state.h"
#include "runner/runner_observer.h"

namespace vo::testing {

class RecordingRunnerObserver : public RunnerObserver {
public:
    // "launched", "gave up 5", "open profiles 3", "open profiles none", "worker package probe".
    std::vector<std::string> reports() {
        std::lock_guard<std::mutex> g(mutex_);
        return reports_;
    }
    int count(const std::string& report) {
        std::lock_guard<std::mutex> g(mutex_);
        return static_cast<int>(std::count(reports_.begin(), reports_.end(), report));
    }
    std::vector<std::string> worker_names() {
        std::lock_guard<std::mutex> g(mutex_);
        std::vector<std::string> names;
        for (const auto& w : workers) names.push_back(w.first);
        return names;
    }
    void clear() {
        std::lock_guard<std::mutex> g(mutex_);
        reports_.clear();
    }

    std::vector<std::pair<std::string, std::function<void()>>> workers;

    void launched() override { record("launched"); }
    void gave_up(int restarts) override { record("gave up " + std::to_string(restarts)); }
    void open_profiles_changed(std::optional<uint64_t> count) override {
        record("open profiles " + (count ? std::to_string(*count) : std::string("none")));
    }
    void start_worker(std::string_view name, std::function<void()> body) override {
        record("worker " + std::string(name));
        std::lock_guard<std::mutex> g(mutex_);
        workers.emplace_back(std::string(name), std::move(body));
    }

private:
    void record(std::string report) {
        std::lock_guard<std::mutex> g(mutex_);
        reports_.push_back(std::move(report));
    }

    std::mutex mutex_;
    std::vector<std::string> reports_;
};

}  // namespace vo::testing
