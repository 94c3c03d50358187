#pragma once
// A clock that only moves when slept on or advanced: waits of seconds take no time.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/clock.h"

namespace vo::testing {

class FakeClock : public Clock {
public:
    std::chrono::steady_clock::time_point now_steady() override {
        std::lock_guard<std::mutex> g(m_);
        return steady_;
    }
    std::chrono::system_clock::time_point now_system() override {
        std::lock_guard<std::mutex> g(m_);
        return system_;
    }
    // Advances both clocks by the requested time and yields, so other threads can run.
    void sleep_for(std::chrono::nanoseconds d) override {
        advance(d);
        std::this_thread::yield();
    }
    void advance(std::chrono::nanoseconds d) {
        std::lock_guard<std::mutex> g(m_);
        steady_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
        system_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
    }
    void set_system(std::chrono::system_clock::time_point t) {
        std::lock_guard<std::mutex> g(m_);
        system_ = t;
    }

private:
    std::mutex m_;
    std::chrono::steady_clock::time_point steady_{std::chrono::hours(1000)};
    std::chrono::system_clock::time_point system_{std::chrono::seconds(1760000000)};
};

}  // namespace vo::testing
