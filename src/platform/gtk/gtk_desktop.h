#pragma once
// The GTK3 + WebKitGTK implementation of the platform interface, and the application's event
// loop. Thin by intent: every decision it needs is a core function it calls.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/result.h"
#include "core/desktop.h"
#include "platform/bubblewrap_trial.h"
#include "platform/gtk/gobject_ptr.h"

namespace vo {
class Clock;
class DesktopEvents;
class Env;
class Target;
class XdgAutostart;
struct ShellConfig;
}

namespace vo::gtk {

// Name of the application's icon in the bundle's icons folder.
inline constexpr const char* kIconName = "morvessin";

class TrayIcon;
class AppMenu;

class GtkDesktop final : public Desktop {
public:
    // Touches nothing yet: the display and the bus wait for run.
    GtkDesktop(const ShellConfig& config, const Target& target, const Env& env, Clock& clock);
    ~GtkDesktop() override;
    GtkDesktop(const GtkDesktop&) = delete;
    GtkDesktop& operator=(const GtkDesktop&) = delete;

    // Registers the application (single instance included) and runs the event loop with the
    // process's arguments, reporting to events; the returned status is the process's exit
    // status. Build errors come back as errors.
    Result<int> run(DesktopEvents& events, const std::vector<std::string>& args);

    void post(std::function<void()> fn) override;
    bool on_ui_thread() const override;

    Status build_main_window() override;
    bool has_window(std::string_view label) override;
    void show_window(std::string_view label) override;
    void hide_window(std::string_view label) override;
    void focus_window(std::string_view label) override;
    void minimize_window(std::string_view label) override;
    void unminimize_window(std::string_view label) override;
    void maximize_window(std::string_view label) override;
    void set_inner_size(std::string_view label, Size size) override;
    void set_outer_position(std::string_view label, Point pos) override;
    void start_window_drag(std::string_view label) override;
    void open_update_window(const std::string& data_script) override;
    void close_window(std::string_view label) override;
    std::optional<bool> is_maximized(std::string_view label) override;
    std::optional<bool> is_minimized(std::string_view label) override;
    std::optional<Point> outer_position(std::string_view label) override;
    std::optional<Size> inner_size(std::string_view label) override;
    std::optional<std::vector<Monitor>> monitors() override;
    bool places_windows() override;
    void eval_script(std::string_view label, const std::string& script) override;
    void emit(std::string_view event, const nlohmann::json& payload) override;
    void open_external(const std::string& url) override;
    void trust_dev_host(const std::string& host) override;
    bool tray_exists() override;
    void set_tray_tooltip(const std::string& text) override;
    void create_tray(const std::string& title, const std::vector<TrayItem>& items) override;
    void remove_tray() override;
    Status install_app_menu(const std::string& about_version) override;
    void trigger_first_menu_item() override;
    void notify(const std::string& title, const std::string& body, std::function<void(Status)> done) override;
    Status set_login_item(bool enabled) override;
    Result<bool> login_item_enabled() override;
    void exit(int status) override;
    void restart() override;

private:
    GtkWindow* window_for(std::string_view label) const;
    WebKitWebView* view_for(std::string_view label) const;
    // Runs fn on the UI thread with the window, when it exists.
    void with_window(std::string_view label, std::function<void(GtkWindow*)> fn);
    void ensure_web_context();

    static void on_command_line_cb(GApplication*, GApplicationCommandLine*, gpointer);
    static void on_activate_cb(GApplication*, gpointer);
    // The first launch: holds the application and runs the setup hook.
    void first_start();
    static gboolean on_delete_event_cb(GtkWidget*, GdkEvent*, gpointer);
    static void on_destroy_cb(GtkWidget*, gpointer);
    // Makes the update window unless there is one (UI thread).
    void make_update_window(const std::string& data_script);
    static void on_update_destroy_cb(GtkWidget*, gpointer);
    static gboolean on_exit_signal_cb(gpointer);
    // The first instance's desktop facilities: login item, notifications, tray, menu, signals.
    void register_facilities();
    void install_app_icon();
    // An exit request that did not come from the shell itself (menu, signal).
    void request_exit();
    // Gives up the single-instance name at once, so that a new instance becomes the primary one.
    void release_single_instance_name();

    const ShellConfig& config_;
    const Target& target_;
    const Env& env_;
    Clock& clock_;
    DesktopEvents* events_ = nullptr;  // set by run, for the length of the loop
    std::vector<std::string> args_;
    std::thread::id ui_thread_;
    GObjectPtr<GtkApplication> gapp_;
    GObjectPtr<WebKitWebContext> web_context_;
    BubblewrapTrial sandbox_trial_;  // whether the web context can have WebKit's sandbox
    GtkWindow* main_window_ = nullptr;  // owned by GTK's toplevel list
    WebKitWebView* main_view_ = nullptr;
    GtkWindow* update_window_ = nullptr;  // owned by GTK's toplevel list
    WebKitWebView* update_view_ = nullptr;
    std::atomic<bool> update_alive_{false};  // read by the update-and-runner thread
    bool setup_done_ = false;
    int exit_status_ = 0;
    bool exit_requested_ = false;
    bool restart_requested_ = false;  // the loop ends for a restart: the application starts the next instance
    bool menu_installed_ = false;
    std::atomic<bool> tray_alive_{false};  // read by the watchdog's thread
    std::string exe_path_;  // this executable, resolved at start (an update may replace the file)
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<AppMenu> menu_;
    std::unique_ptr<XdgAutostart> autostart_;
    // Start-up work that waits for the main window's first page (or the fallback below).
    std::vector<std::function<void()>> after_first_page_;
    static constexpr unsigned kAfterFirstPageFallbackSeconds = 10;
};

}  // namespace vo::gtk
