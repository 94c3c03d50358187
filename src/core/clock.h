#pragma once
// Time is a side effect like any other: the core reads clocks and sleeps only through this
// interface, so tests can run the real waiting logic in milliseconds.
#include <chrono>

namespace vo {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time, for spacing and elapsed durations.
    virtual std::chrono::steady_clock::time_point now_steady() = 0;
    // Wall-clock time, for log stamps and file names.
    virtual std::chrono::system_clock::time_point now_system() = 0;
    // Blocks the calling thread.
    virtual void sleep_for(std::chrono::nanoseconds d) = 0;
};

// The real clocks and a real sleep.
class SystemClock final : public Clock {
public:
    std::chrono::steady_clock::time_point now_steady() override;
    std::chrono::system_clock::time_point now_system() override;
    void sleep_for(std::chrono::nanoseconds d) override;
};

// Whole seconds since the Unix epoch; 0 for a clock that reads earlier.
long long epoch_seconds(std::chrono::system_clock::time_point t);

// Whole milliseconds of a duration (seconds x 1000 plus nanoseconds / 1,000,000).
long long whole_millis(std::chrono::nanoseconds d);

}  // namespace vo
