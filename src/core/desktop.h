#pragma once
// What the core asks of the desktop, in a few small interfaces that one object, the Desktop,
// brings together: the core holds the Desktop, while a platform implements each part on its
// own. The GTK implementation lives in platform/gtk; unit tests use a recording fake.
//
// Threading: post() may be called from any thread. Window operations and emit() may be called
// from any thread too (the implementation carries them to the UI thread); queries are only
// called on the UI thread. Window operations are fire-and-forget: their failures are ignored.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/result.h"

namespace vo {

// A connected display, in physical pixels on the global desktop.
struct Monitor {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
};

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kUpdateWindow = "cap-nhat";

// How the desktop draws the shell: the style GTK follows (its theme name, and whether it was
// asked for a dark variant) and the scale it draws the main window at.
struct DesktopLook {
    bool prefer_dark = false;
    std::string theme;  // empty when unknown
    int scale = 1;
};

// One item of the tray menu: the identifier its clicks report, and its text.
struct TrayItem {
    std::string id;
    std::string text;
};

// The UI thread, and the worker threads beside it.
class DesktopThreads {
public:
    virtual ~DesktopThreads() = default;

    // Runs fn on the UI thread (inline when already there is the caller's choice: see run_on_ui).
    virtual void post(std::function<void()> fn) = 0;
    // True on the UI thread.
    virtual bool on_ui_thread() const = 0;

    // Runs body on a detached worker thread of its own (the watchdog, the update-and-runner
    // thread, a package probe...). A thread that cannot be started ends the process. Behind
    // this interface so that tests decide when, and whether, such work runs.
    virtual void start_thread(std::string_view name, std::function<void()> body) {
        try {
            std::thread(std::move(body)).detach();
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "khong tao duoc luong %.*s: %s\n", static_cast<int>(name.size()), name.data(), e.what());
            std::_Exit(101);
        }
    }
};

// The main window and the update window: building them, their place and their state.
class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;

    // Builds the main window on the startup page; the error is the build error text.
    virtual Status build_main_window() = 0;
    // True when a window with this label exists.
    virtual bool has_window(std::string_view label) = 0;

    virtual void show_window(std::string_view label) = 0;
    virtual void hide_window(std::string_view label) = 0;
    virtual void focus_window(std::string_view label) = 0;
    // Hands the window the permission to come forward that a service the user clicked in passed
    // on (an activation token: Wayland compositors raise a window only with one); the next
    // show and focus use it.
    virtual void use_activation_token(std::string_view label, const std::string& token) = 0;
    virtual void minimize_window(std::string_view label) = 0;
    virtual void unminimize_window(std::string_view label) = 0;
    virtual void maximize_window(std::string_view label) = 0;
    // Inner size in physical pixels, then outer position in physical pixels.
    virtual void set_inner_size(std::string_view label, Size size) = 0;
    virtual void set_outer_position(std::string_view label, Point pos) = 0;
    // Hands the window to the window manager to follow the pointer while the primary button
    // stays down (a page's drag region was pressed); nothing when that button is not down.
    virtual void start_window_drag(std::string_view label) = 0;

    // Queries (UI thread); nothing when the answer cannot be had.
    virtual std::optional<bool> is_maximized(std::string_view label) = 0;
    virtual std::optional<bool> is_minimized(std::string_view label) = 0;
    // False while the window is hidden (minimised still counts as visible).
    virtual std::optional<bool> is_visible(std::string_view label) = 0;
    virtual std::optional<Point> outer_position(std::string_view label) = 0;
    virtual std::optional<Size> inner_size(std::string_view label) = 0;
    virtual std::optional<std::vector<Monitor>> monitors() = 0;
    // True when the shell may place its windows and a window's position reads back as its place
    // on the desktop (X11). False where the compositor alone places windows (Wayland).
    virtual bool places_windows() = 0;
    // The style and scale the main window is drawn with (scale 1 before there is one).
    virtual DesktopLook look() = 0;

    // Creates the update window (label "cap-nhat", the update page) with data_script run in
    // its page before the page's own script; a window that cannot be made is simply not there.
    virtual void open_update_window(const std::string& data_script) = 0;
    // Closes a window, if there is one with this label.
    virtual void close_window(std::string_view label) = 0;
};

// The pages in the windows' web views, and what they hand on.
class DesktopWebViews {
public:
    virtual ~DesktopWebViews() = default;

    // Evaluates a script in a window's page; errors are ignored.
    virtual void eval_script(std::string_view label, const std::string& script) = 0;
    // Sends an event with a JSON payload to every page of the main window.
    virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;

    // Hands an address to the system's default handler for its scheme; failures are ignored.
    virtual void open_external(const std::string& url) = 0;
    // In a development build, lets the web views trust the development certificate for a host
    // on the product's domain before a page reaches it; otherwise nothing. UI thread.
    virtual void trust_dev_host(const std::string& host) = 0;
};

class DesktopTray {
public:
    virtual ~DesktopTray() = default;

    // True when the tray icon exists.
    virtual bool tray_exists() = 0;
    // True when a tray host shows tray icons on this desktop now. Without one, an existing icon
    // is drawn by nobody and cannot bring a hidden window back. Changes are reported as events.
    virtual bool tray_host_present() = 0;
    // Sets the tray icon's tooltip (its title where the tray has no tooltip); no tray, no effect.
    virtual void set_tray_tooltip(const std::string& text) = 0;

    // Creates the tray icon with this title and menu unless it exists; a failure leaves none.
    // Menu clicks are reported with the item's identifier (UI thread).
    virtual void create_tray(const std::string& title, const std::vector<TrayItem>& items) = 0;
    // Removes the tray icon at once, if there is one.
    virtual void remove_tray() = 0;
};

class DesktopMenu {
public:
    virtual ~DesktopMenu() = default;

    // Builds the application menu with this About version and installs it in place of the
    // previous one; the error is the platform's text.
    virtual Status install_app_menu(const std::string& about_version) = 0;
    // Brings the application forward and triggers the first item of the menu's first submenu.
    virtual void trigger_first_menu_item() = 0;
};

class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;

    // Hands a notification to the desktop without waiting for it (UI thread). done, when given,
    // runs later on the UI thread with the service's answer: the error says why it was not
    // accepted. A service that never answers holds nothing but that answer.
    virtual void notify(const std::string& title, const std::string& body, std::function<void(Status)> done) = 0;
};

// The whole desktop, as the core holds it, and the application's life on it. The parts are
// virtual bases, so that an implementation may assemble the Desktop from one class per part.
class Desktop : public virtual DesktopThreads,
                public virtual DesktopWindows,
                public virtual DesktopWebViews,
                public virtual DesktopTray,
                public virtual DesktopMenu,
                public virtual DesktopNotifications {
public:
    // Ends the application with this status after the event loop unwinds.
    virtual void exit(int status) = 0;
    // Ends this instance for a restart: it stops being the single instance at once, and the end
    // of its event loop is reported as one for a restart, when the application starts the next.
    virtual void restart() = 0;
};

// Runs fn now when on the UI thread, else posts it.
inline void run_on_ui(DesktopThreads& threads, std::function<void()> fn) {
    if (threads.on_ui_thread())
        fn();
    else
        threads.post(std::move(fn));
}

}  // namespace vo
