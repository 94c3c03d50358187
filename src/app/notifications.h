#pragma once
// The one way the shell shows a desktop notification: it honours the thong_bao setting and
// keeps every sender in the process at least 5 seconds apart (the shared state's spacing).
#include <functional>
#include <string>

namespace vo {

struct App;
struct ShellSettings;

// A click on one of the shell's notifications brings the main window forward, with the
// activation token the notification service sent, when it sent one.
void on_notification_clicked(App& app, const std::string& activation_token);

// Sends a notification unless the caller's settings or the spacing hold it back. done
// (optional) gets true only when the desktop's notification service accepted it: at once when
// held back, else on the UI thread once the service answered.
void send_notification(App& app, const ShellSettings& settings, const std::string& title, const std::string& body,
                       std::function<void(bool)> done = {});

}  // namespace vo
