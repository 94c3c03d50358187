/*
 * Holds the main and update windows with their web views, builds them on one shared web context,
 * and carries window commands to the UI thread through with_window, which skips a label that has
 * no window. prepare_web_processes must come first, since web_context waits on the sandbox trial
 * it starts; attach must come before any window is built, because building uses events_ and gapp_.
 * The destroy handlers null the stored pointers, so lookups by label report a window only while
 * GTK still has it. Sizes and positions cross this interface in device pixels and are divided or
 * multiplied by the widget's scale factor on their way to and from GTK.
 */
#include "platform/gtk/gtk_windows.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <utility>

#include "app/desktop_events.h"
#include "core/barrier.h"
#include "core/env.h"
#include "core/shell_config.h"
#include "core/target.h"
#include "platform/gtk/after_first_page.h"
#include "platform/gtk/display_backend.h"
#include "platform/gtk/main_window.h"
#include "platform/gtk/update_window.h"
#include "platform/gtk/web_context.h"

namespace vo::gtk {

GtkWindows::GtkWindows(DesktopThreads& threads, const ShellConfig& config, const Target& target, const Env& env,
                       Clock& clock, NavigationHandoff handoff)
    : threads_(threads), config_(config), target_(target), env_(env), clock_(clock), handoff_(std::move(handoff)) {}

void GtkWindows::prepare_web_processes() {
    // A target may give no cache folder, in which case the web processes' cache is left as it is;
    // a failed move is only reported on stderr.
    if (auto cache = target_.webview_cache_dir(env_, config_.identity.identifier))
        if (!give_web_processes_own_cache(*cache / kWebProcessCacheDir))
            g_printerr("morvessin: the web pages' sandbox keeps the user's cache folder\n");
    // Its outcome is read by web_context on first use, so the trial has to be running before any
    // window is built.
    sandbox_trial_.start(clock_);
}

void GtkWindows::attach(DesktopEvents& events, GtkApplication* gapp) {
    events_ = &events;
    gapp_ = gapp;
}

// Only queued here: build_main_window hands each queued fn to run_after_first_page and then
// empties the list.
void GtkWindows::after_first_page(std::function<void()> fn) { after_first_page_.push_back(std::move(fn)); }

WebKitWebContext* GtkWindows::web_context() {
    if (!web_context_) {
        const std::string& id = config_.identity.identifier;
        const Status sandbox = sandbox_trial_.outcome(clock_);
        // A failed trial is reported to events once, inside a barrier, and the context is still
        // made, only without the sandbox (sandbox.ok() is false). events_ must already be set by
        // attach.
        if (!sandbox) barrier("web-sandbox", [&] { events_->web_sandbox_unavailable(sandbox.error()); });
        web_context_ = GObjectPtr<WebKitWebContext>(create_web_context(
            config_, target_.webview_data_dir(env_, id), target_.webview_cache_dir(env_, id), sandbox.ok()));
    }
    return web_context_.get();
}

Status GtkWindows::build_main_window() {
    WebKitWebContext* context = web_context();
    // Fails before any pointer is stored, so after a failed build the main label still has no
    // window.
    auto built = create_main_window(handoff_, *events_, config_, gapp_, context);
    if (!built) return err(built.error());
    main_window_ = built->window;
    main_view_ = built->view;
    // Each queued job gets its own wait for the first page, with a fallback of
    // kAfterFirstPageFallbackSeconds (10) seconds.
    for (auto& fn : after_first_page_) run_after_first_page(main_view_, kAfterFirstPageFallbackSeconds, std::move(fn));
    after_first_page_.clear();
    // delete-event lets events decide whether the window closes; destroy clears the pointers once
    // GTK lets the window go.
    g_signal_connect(main_window_, "delete-event", G_CALLBACK(on_delete_event_cb), this);
    g_signal_connect(main_window_, "destroy", G_CALLBACK(on_destroy_cb), this);
    return {};
}

gboolean GtkWindows::on_delete_event_cb(GtkWidget*, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<GtkWindows*>(self_ptr);
    // Kept open when the decision fails: a close that loses the runner is worse than a second try.
    bool close = barrier("delete-event", [&] { return self->events_->close_requested(); },
                         [](const std::string&) { return false; });
    // GTK closes the window on FALSE and keeps it on TRUE, hence the inversion.
    return close ? FALSE : TRUE;
}

void GtkWindows::on_destroy_cb(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<GtkWindows*>(self_ptr);
    // Cleared before events hear of it, so whatever events do in reply already sees no main
    // window.
    self->main_window_ = nullptr;
    self->main_view_ = nullptr;
    barrier("destroy", [&] { self->events_->main_window_destroyed(); });
}

GtkWindow* GtkWindows::window_for(std::string_view label) const {
    // Any label other than these two has no window.
    if (label == kMainWindow) return main_window_;
    if (label == kUpdateWindow) return update_window_;
    return nullptr;
}

WebKitWebView* GtkWindows::view_for(std::string_view label) const {
    if (label == kMainWindow) return main_view_;
    if (label == kUpdateWindow) return update_view_;
    return nullptr;
}

// Reads the pointer on the calling thread, without going through run_on_ui.
bool GtkWindows::has_window(std::string_view label) { return window_for(label) != nullptr; }

void GtkWindows::with_window(std::string_view label, std::function<void(GtkWindow*)> fn) {
    std::string l(label);
    // The label is copied because the string_view may not outlive the posted call; the window is
    // looked up again when fn runs, so one destroyed in between is skipped.
    run_on_ui(threads_, [this, l, fn = std::move(fn)] {
        if (GtkWindow* w = window_for(l)) fn(w);
    });
}

void GtkWindows::open_update_window(const std::string& data_script) {
    run_on_ui(threads_, [this, data_script] { make_update_window(data_script); });
}

void GtkWindows::make_update_window(const std::string& data_script) {
    if (update_window_) return;  // one window per label
    WebKitWebContext* context = web_context();
    // On failure nothing is stored or reported, so a later open_update_window tries again.
    auto built = create_update_window(*events_, config_, context, data_script);
    if (!built) return;
    update_window_ = built->window;
    update_view_ = built->view;
    // Closing it is only closing it: the main window's close flow and the application's life
    // are not concerned (the application is held until the shell decides to exit).
    g_signal_connect(update_window_, "destroy", G_CALLBACK(on_update_destroy_cb), this);
}

void GtkWindows::on_update_destroy_cb(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<GtkWindows*>(self_ptr);
    // Only the pointers are cleared; events hear nothing of this window's end.
    self->update_window_ = nullptr;
    self->update_view_ = nullptr;
}

void GtkWindows::close_window(std::string_view label) {
    with_window(label, [](GtkWindow* w) { gtk_window_close(w); });
}

void GtkWindows::show_window(std::string_view label) {
    with_window(label, [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
}

void GtkWindows::hide_window(std::string_view label) {
    with_window(label, [](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
}

void GtkWindows::focus_window(std::string_view label) {
    // The event time passed is the monotonic clock in milliseconds (microseconds divided by 1000).
    with_window(label, [](GtkWindow* w) { gtk_window_present_with_time(w, g_get_monotonic_time() / 1000); });
}

void GtkWindows::use_activation_token(std::string_view label, const std::string& token) {
    // GTK hands the token to the compositor (xdg-activation on Wayland, the startup id on X11).
    with_window(label, [token](GtkWindow* w) { gtk_window_set_startup_id(w, token.c_str()); });
}

void GtkWindows::minimize_window(std::string_view label) {
    with_window(label, [](GtkWindow* w) { gtk_window_iconify(w); });
}

void GtkWindows::unminimize_window(std::string_view label) {
    with_window(label, [](GtkWindow* w) { gtk_window_deiconify(w); });
}

void GtkWindows::maximize_window(std::string_view label) {
    with_window(label, [](GtkWindow* w) { gtk_window_maximize(w); });
}

void GtkWindows::set_inner_size(std::string_view label, Size size) {
    with_window(label, [size](GtkWindow* w) {
        // size is in device pixels and GTK takes logical ones: 1920x1080 at scale 2 asks for
        // 960x540. The floor of 1 keeps a zero size, or a scale larger than the size, from asking
        // GTK for 0.
        int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
        gtk_window_resize(w, std::max(1, static_cast<int>(size.width) / scale),
                          std::max(1, static_cast<int>(size.height) / scale));
    });
}

void GtkWindows::set_outer_position(std::string_view label, Point pos) {
    with_window(label, [pos](GtkWindow* w) {
        // Moves only on X11; on any other display the call does nothing, as places_windows tells
        // callers.
        if (!is_x11_display(gtk_widget_get_display(GTK_WIDGET(w)))) return;
        int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
        // Device to logical: (300, 200) at scale 2 moves the window to (150, 100).
        gtk_window_move(w, pos.x / scale, pos.y / scale);
    });
}

void GtkWindows::start_window_drag(std::string_view label) {
    with_window(label, [](GtkWindow* w) { begin_window_drag(w); });
}

std::optional<bool> GtkWindows::is_maximized(std::string_view label) {
    GtkWindow* w = window_for(label);
    if (!w) return std::nullopt;
    return gtk_window_is_maximized(w) != FALSE;
}

std::optional<bool> GtkWindows::is_minimized(std::string_view label) {
    GtkWindow* w = window_for(label);
    if (!w) return std::nullopt;
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
    // A window not yet realized has no GdkWindow, so its state is unknown rather than false.
    if (!gw) return std::nullopt;
    return (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

std::optional<bool> GtkWindows::is_visible(std::string_view label) {
    GtkWindow* w = window_for(label);
    if (!w) return std::nullopt;
    return gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE;
}

std::optional<Point> GtkWindows::outer_position(std::string_view label) {
    GtkWindow* w = window_for(label);
    // Unknown until realized and on any display other than X11, matching set_outer_position.
    if (!w || !gtk_widget_get_realized(GTK_WIDGET(w))) return std::nullopt;
    if (!is_x11_display(gtk_widget_get_display(GTK_WIDGET(w)))) return std::nullopt;
    int x = 0, y = 0;
    gtk_window_get_position(w, &x, &y);
    int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
    // Back to device pixels: (150, 100) at scale 2 reads as (300, 200).
    return Point{x * scale, y * scale};
}

std::optional<Size> GtkWindows::inner_size(std::string_view label) {
    GtkWindow* w = window_for(label);
    if (!w) return std::nullopt;
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
    // 800x600 logical at scale 2 reports 1600x1200.
    return Size{static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)};
}

std::optional<std::vector<Monitor>> GtkWindows::monitors() {
    GdkDisplay* display = gdk_display_get_default();
    // Without a display the monitors are unknown, which differs from an empty list.
    if (!display) return std::nullopt;
    std::vector<Monitor> out;
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        GdkRectangle r;
        gdk_monitor_get_geometry(m, &r);
        int scale = std::max(1, gdk_monitor_get_scale_factor(m));
        // Each monitor is scaled by its own factor, so a 1920x1080 geometry at scale 2 reports
        // 3840x2160.
        out.push_back(Monitor{r.x * scale, r.y * scale, r.width * scale, r.height * scale});
    }
    return out;
}

// Only X11 lets the shell place windows, the same test the position calls make.
bool GtkWindows::places_windows() { return is_x11_display(gdk_display_get_default()); }

DesktopLook GtkWindows::look() {
    DesktopLook out;
    if (GtkSettings* settings = gtk_settings_get_default()) {
        gboolean dark = FALSE;
        gchar* theme = nullptr;
        // theme comes back as a copy the caller owns, freed just below; g_free accepts null.
        g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
        out.prefer_dark = dark != FALSE;
        if (theme) out.theme = theme;
        g_free(theme);
    }
    // GTK_THEME overrides the settings' theme without changing what they report.
    if (auto forced = env_.get("GTK_THEME"); forced && !forced->empty()) out.theme = *forced;
    // Without a main window the scale stays at the value DesktopLook starts with.
    if (GtkWindow* w = window_for(kMainWindow)) out.scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
    return out;
}

}  // namespace vo::gtk
