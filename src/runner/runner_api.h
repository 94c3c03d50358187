#pragma once
// The shell's side of the link to the runner. These are the only ways the runner is asked,
// started and ended; every subsystem that needs the runner goes through them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vo {

struct App;

// Returned by launch_runner when the runner slot was left poisoned by a failed holder.
inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

// One local HTTP/1.0 request to the runner; the body of a 200 reply, or nothing.
std::optional<std::string> ask_runner(App& app, std::string_view method, std::string_view path, int timeout_seconds);

// Liveness probe: the open-profile count (0 when not reported, kNoCount when only the
// fallback address answered), or nothing when the runner does not answer. Updates
// open_profiles.
std::optional<uint64_t> runner_alive(App& app);

// Starts the runner unless one runs or answers; the error texts are fixed.
Status launch_runner(App& app);

// Stops the runner: gently over /vo/tat, then with TERM. Once per launch.
void stop_runner(App& app);

// The shell key: 64 lowercase hex digits, made once per process.
const std::string& shell_key();

}  // namespace vo
