#pragma once
// A recording fake of the desktop session's keep-awake lock: "hold <reason>" and "release", in
// order.
#include <mutex>
#include <string>
#include <vector>

#include "runner/session_inhibitor.h"

namespace vo::testing {

class RecordingSessionInhibitor : public SessionInhibitor {
public:
    void hold(const std::string& reason) override { record("hold " + reason); }
    void release() override { record("release"); }

    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> g(mutex_);
        return calls_;
    }

private:
    void record(std::string call) {
        std::lock_guard<std::mutex> g(mutex_);
        calls_.push_back(std::move(call));
    }

    std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace vo::testing
