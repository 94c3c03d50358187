#pragma once
// The main window and the update window on GTK, and the web context their views share.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "core/desktop.h"
#include "platform/bubblewrap_trial.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/navigation_policy.h"

namespace vo {
class Clock;
class DesktopEvents;
class Env;
class Target;
struct ShellConfig;
}  // namespace vo

namespace vo::gtk {

class GtkWindows : public virtual DesktopWindows {
public:
    // threads: the UI thread window operations are carried to; handoff: what the main window's
    // navigation policy hands on.
    GtkWindows(DesktopThreads& threads, const ShellConfig& config, const Target& target, const Env& env,
               Clock& clock, NavigationHandoff handoff);
    GtkWindows(const GtkWindows&) = delete;
    GtkWindows& operator=(const GtkWindows&) = delete;

    // Before GTK, GLib or any thread asks for the user's cache folder: gives the web processes
    // a cache of their own and starts the trial of WebKit's sandbox, whose outcome the web
    // context awaits.
    void prepare_web_processes();
    // The loop's events and application, for the windows built from now on (UI thread).
    void attach(DesktopEvents& events, GtkApplication* gapp);
    // Runs fn on the UI thread once the main window's first page is up (or after a fallback),
    // for start-up work that nothing waits for. Work of a shell whose main window is never
    // built never runs.
    void after_first_page(std::function<void()> fn);

    Status build_main_window() override;
    bool has_window(std::string_view label) override;
    void show_window(std::string_view label) override;
    void hide_window(std::string_view label) override;
    void focus_window(std::string_view label) override;
    void use_activation_token(std::string_view label, const std::string& token) override;
    void minimize_window(std::string_view label) override;
    void unminimize_window(std::string_view label) override;
    void maximize_window(std::string_view label) override;
    void set_inner_size(std::string_view label, Size size) override;
    void set_outer_position(std::string_view label, Point pos) override;
    void start_window_drag(std::string_view label) override;
    std::optional<bool> is_maximized(std::string_view label) override;
    std::optional<bool> is_minimized(std::string_view label) override;
    std::optional<bool> is_visible(std::string_view label) override;
    std::optional<Point> outer_position(std::string_view label) override;
    std::optional<Size> inner_size(std::string_view label) override;
    std::optional<std::vector<Monitor>> monitors() override;
    bool places_windows() override;
    DesktopLook look() override;
    void open_update_window(const std::string& data_script) override;
    void close_window(std::string_view label) override;

    // The window with this label and its web view; null when there is none (UI thread).
    GtkWindow* window_for(std::string_view label) const;
    WebKitWebView* view_for(std::string_view label) const;
    // The web context, made on first use (UI thread).
    WebKitWebContext* web_context();

private:
    // Runs fn on the UI thread with the window, when it exists.
    void with_window(std::string_view label, std::function<void(GtkWindow*)> fn);
    // Makes the update window unless there is one (UI thread).
    void make_update_window(const std::string& data_script);
    static gboolean on_delete_event_cb(GtkWidget*, GdkEvent*, gpointer);
    static void on_destroy_cb(GtkWidget*, gpointer);
    static void on_update_destroy_cb(GtkWidget*, gpointer);

    DesktopThreads& threads_;
    const ShellConfig& config_;
    const Target& target_;
    const Env& env_;
    Clock& clock_;
    NavigationHandoff handoff_;
    DesktopEvents* events_ = nullptr;  // set by attach, for the length of the loop
    GtkApplication* gapp_ = nullptr;    // the loop's, set by attach
    GObjectPtr<WebKitWebContext> web_context_;
    BubblewrapTrial sandbox_trial_;  // whether the web context can have WebKit's sandbox
    GtkWindow* main_window_ = nullptr;  // owned by GTK's toplevel list
    WebKitWebView* main_view_ = nullptr;
    GtkWindow* update_window_ = nullptr;  // owned by GTK's toplevel list
    WebKitWebView* update_view_ = nullptr;
    // Start-up work that waits for the main window's first page (or the fallback below).
    std::vector<std::function<void()>> after_first_page_;
    static constexpr unsigned kAfterFirstPageFallbackSeconds = 10;
};

}  // namespace vo::gtk
