#pragma once
// What the core does with the main window's and the application's events. Every handler runs
// on the UI thread.

namespace vo {

struct App;

// A close request on the main window; true lets the window close.
bool on_main_close_requested(App& app);

// The main window was destroyed: the runner is stopped and the application ends with status 0.
void on_main_destroyed(App& app);

// The application is asked to exit (menu Quit, session end, a signal); true lets it exit.
bool on_exit_requested(App& app);

// The application is exiting: the runner is stopped (a no-op after a stop already ran).
void on_app_exit(App& app);

// The user opened the running application again: the main window comes back.
void on_reopen(App& app);

// Another launch of the shell was started: it brings this one back instead.
void on_second_launch(App& app);

// The title and body of the notice sent the first time the close button hides the window.
inline constexpr const char* kTrayNoticeTitle = "Morvessin vẫn đang chạy";
inline constexpr const char* kTrayNoticeBody =
    "Ứng dụng đã thu xuống khay hệ thống. Hồ sơ và lịch chạy vẫn hoạt động. "
    "Bấm biểu tượng Morvessin để mở lại.";

}  // namespace vo
