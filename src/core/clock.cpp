#include "core/clock.h"

#include <thread>

namespace vo {

std::chrono::steady_clock::time_point SystemClock::now_steady() { return std::chrono::steady_clock::now(); }
std::chrono::system_clock::time_point SystemClock::now_system() { return std::chrono::system_clock::now(); }
void SystemClock::sleep_for(std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); }

long long epoch_seconds(std::chrono::system_clock::time_point t) {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    // duration_cast truncates toward zero, so any instant before the epoch lands at or below 0.
    return s < 0 || t.time_since_epoch().count() < 0 ? 0 : s;
}

long long whole_millis(std::chrono::nanoseconds d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace vo
