#pragma once
// The GTK3 + WebKitGTK desktop, and the application's event loop. It assembles the Desktop from
// one part per concern (windows, web views, tray, notifications) and keeps for itself the loop,
// the single instance and the application menu. Thin by intent: every decision it needs is a
// core function it calls.
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/desktop.h"
#include "core/result.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_notifications.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/gtk_web_views.h"
#include "platform/gtk/gtk_windows.h"

namespace vo {
class Clock;
class DesktopEvents;
class Env;
class Target;
struct ShellConfig;
}  // namespace vo

namespace vo::gtk {

// Name of the application's icon in the bundle's icons folder.
inline constexpr const char* kIconName = "morvessin";

class AppMenu;

class GtkDesktop final : public Desktop,
                         public GtkWindows,
                         public GtkWebViews,
                         public GtkTray,
                         public GtkNotifications {
public:
    // exe: this executable, resolved at start (an update may replace the file); the bundle's
    // icons lie beside it. Touches nothing yet: the display and the bus wait for run.
    GtkDesktop(const ShellConfig& config, const Target& target, const Env& env, Clock& clock,
               std::filesystem::path exe);
    ~GtkDesktop() override;
    GtkDesktop(const GtkDesktop&) = delete;
    GtkDesktop& operator=(const GtkDesktop&) = delete;

    // Registers the application (single instance included) and runs the event loop with the
    // process's arguments, reporting to events; the returned status is the process's exit
    // status. Build errors come back as errors.
    Result<int> run(DesktopEvents& events, const std::vector<std::string>& args);

    void post(std::function<void()> fn) override;
    bool on_ui_thread() const override;
    // The windows' own, then the application menu on the new main window.
    Status build_main_window() override;
    Status install_app_menu(const std::string& about_version) override;
    void trigger_first_menu_item() override;
    void exit(int status) override;
    void restart() override;

private:
    static void on_command_line_cb(GApplication*, GApplicationCommandLine*, gpointer);
    static void on_activate_cb(GApplication*, gpointer);
    // The first launch: holds the application and runs the setup hook.
    void first_start();
    static gboolean on_exit_signal_cb(gpointer);
    static gboolean on_early_exit_signal_cb(gpointer);
    // The first instance's desktop facilities: notifications, tray, menu, signals.
    void register_facilities();
    // Makes the bundle's icon the application's; its folder, when the bundle has one.
    std::optional<std::string> install_app_icon();
    // An exit request that did not come from the shell itself (menu, signal).
    void request_exit();
    // Gives up the single-instance name at once, so that a new instance becomes the primary one.
    void release_single_instance_name();

    const ShellConfig& config_;
    const std::filesystem::path exe_;
    DesktopEvents* events_ = nullptr;  // set by run, for the length of the loop
    std::vector<std::string> args_;
    std::thread::id ui_thread_;
    GObjectPtr<GtkApplication> gapp_;
    bool setup_done_ = false;
    int exit_status_ = 0;
    bool exit_requested_ = false;
    bool restart_requested_ = false;  // the loop ends for a restart: the application starts the next instance
    bool menu_installed_ = false;
    std::unique_ptr<AppMenu> menu_;
};

}  // namespace vo::gtk
