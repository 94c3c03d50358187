#pragma once
// The events the shell sends to the pages, by the names the pages listen for. Every sender
// takes its name from here.
#include <string_view>

namespace vo {

// The close question; payload: the open-profile count.
inline constexpr std::string_view kCloseQuestionEvent = "xin-dong";
// The runner was started; payload: true.
inline constexpr std::string_view kRunnerStartedEvent = "may-chay-doi";
// The watchdog gave the runner up after five restarts; payload: 5.
inline constexpr std::string_view kRunnerGivenUpEvent = "may-chay-hong";
// A download ended; payload: {duong, ok}.
inline constexpr std::string_view kDownloadFinishedEvent = "da-tai";
// A newer version is available; payload: its version.
inline constexpr std::string_view kUpdateAvailableEvent = "cap-nhat-san";

}  // namespace vo
