#include "platform/gtk/gtk_desktop.h"

#include <filesystem>

#include <gdk/gdk.h>
#include <glib-unix.h>

#include <chrono>
#include <csignal>
#include <future>
#include <optional>

#include "app/desktop_events.h"
#include "app/startup.h"
#include "core/barrier.h"
#include "core/permissions.h"
#include "core/shell_config.h"
#include "core/target.h"
#include "platform/gtk/after_first_page.h"
#include "platform/gtk/app_menu.h"
#include "platform/gtk/committed_address.h"
#include "platform/gtk/desktop_notifications.h"
#include "platform/gtk/display_backend.h"
#include "platform/gtk/main_window.h"
#include "platform/gtk/tray_icon.h"
#include "platform/gtk/update_window.h"
#include "platform/gtk/web_context.h"
#include "platform/exit_signals.h"
#include "platform/install_layout.h"
#include "platform/xdg_autostart.h"
#include "platform/xdg_url_scheme.h"

namespace vo::gtk {
namespace {

struct Posted {
    std::function<void()> fn;
};

gboolean run_posted(gpointer data) {
    barrier("posted work", [&] { static_cast<Posted*>(data)->fn(); });
    return G_SOURCE_REMOVE;
}

}  // namespace

GtkDesktop::GtkDesktop(const ShellConfig& config, const Target& target, const Env& env, Clock& clock)
    : config_(config), target_(target), env_(env), clock_(clock), ui_thread_(std::this_thread::get_id()) {}

GtkDesktop::~GtkDesktop() {
    tray_.reset();
    menu_.reset();
}

void GtkDesktop::post(std::function<void()> fn) {
    auto posted = hand_to_glib<Posted>(std::move(fn));
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, posted.data, posted.destroy);
}

bool GtkDesktop::on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

Result<int> GtkDesktop::run(DesktopEvents& events, const std::vector<std::string>& args) {
    events_ = &events;
    args_ = args;
    ui_thread_ = std::this_thread::get_id();
    // Before GTK, GLib or any thread asks for the user's cache folder.
    if (auto cache = target_.webview_cache_dir(env_, config_.identity.identifier))
        if (!give_web_processes_own_cache(*cache / kWebProcessCacheDir))
            g_printerr("morvessin: the web pages' sandbox keeps the user's cache folder\n");
    sandbox_trial_.start(clock_);
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return err(std::string("cannot open display: ") + (display ? display : ""));
    }
    gapp_.reset(gtk_application_new(config_.identity.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    g_signal_connect(gapp_.get(), "command-line", G_CALLBACK(on_command_line_cb), this);
    g_signal_connect(gapp_.get(), "activate", G_CALLBACK(on_activate_cb), this);
    GErrorPtr e;
    if (!g_application_register(G_APPLICATION(gapp_.get()), nullptr, e.out())) return err(error_text(e));
    // Asked now: once the loop has run, the application is no longer registered.
    const bool remote = g_application_get_is_remote(G_APPLICATION(gapp_.get()));
    if (!remote) register_facilities();
    // A second launch only hands its arguments over: a Ctrl+C ends it as it ends any program.
    std::optional<ExitSignalsUnblocked> plain_signals;
    if (remote) plain_signals.emplace();

    std::vector<char*> argv;
    for (auto& a : args_) argv.push_back(a.data());
    argv.push_back(nullptr);
    int remote_status =
        g_application_run(G_APPLICATION(gapp_.get()), static_cast<int>(argv.size() - 1), argv.data());
    // A second launch hands its arguments to the running shell and ends here.
    if (remote) return remote_status;
    tray_.reset();
    barrier("loop ended", [&] { events.loop_ended(restart_requested_); });
    return exit_status_;
}

void GtkDesktop::register_facilities() {
    exe_path_ = executable_path(target_, args_);
    const auto& identity = config_.identity;
    // Deep links: the desktop learns that this executable opens the product's addresses. The
    // desktop tools that record it are some forty short processes; nothing waits for them, so
    // they run once the first page is up instead of beside WebKit's own start.
    after_first_page_.push_back(
        [this] { start_url_scheme_registration(target_, env_, config_.identity, *this, clock_, exe_path_); });
    // The login item outlives this run: it names the install's stable path, not the bundle's
    // insides, which an update replaces.
    autostart_ = std::make_unique<XdgAutostart>(target_.login_items_dir(env_), identity.identifier,
                                                identity.product_name, stable_launch_path(exe_path_), kLoginArg);
    init_notifications(identity.product_name);
    tray_ = std::make_unique<TrayIcon>([this](const std::string& id) { events_->tray_item_clicked(id); });
    install_app_icon();
    menu_ = std::make_unique<AppMenu>(gapp_.get(), identity.product_name,
                                      AppMenu::Handlers{[this] { request_exit(); }, [this] { return main_window_; },
                                                        [this] { return main_view_; }});
    // Session end, a service manager or a terminal asks politely: the close flow decides. The
    // signals are blocked everywhere but on their own thread (main blocked them first).
    for (int sig : kExitSignals) g_unix_signal_add(sig, on_exit_signal_cb, this);
    start_exit_signal_thread();
}

void GtkDesktop::install_app_icon() {
    // The bundle carries its icon next to the executable; windows, the About panel and the tray
    // find it by name through the icon theme's search path.
    std::filesystem::path dir = std::filesystem::path(exe_path_).parent_path() / "icons";
    std::error_code ec;
    if (!std::filesystem::exists(dir / (std::string(kIconName) + ".svg"), ec)) return;
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), dir.c_str());
    gtk_window_set_default_icon_name(kIconName);
    tray_->set_icon_dir(dir.string());
}

gboolean GtkDesktop::on_exit_signal_cb(gpointer self_ptr) {
    barrier("exit signal", [&] { static_cast<GtkDesktop*>(self_ptr)->request_exit(); });
    return G_SOURCE_CONTINUE;
}

void GtkDesktop::request_exit() {
    if (events_->exit_requested()) exit(0);
}

void GtkDesktop::release_single_instance_name() {
    // The application gives its name up only while it shuts down, and without waiting for the
    // bus; the new instance must find the name free, or it would hand its arguments to this one.
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(gapp_.get()));
    if (!bus) return;
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", config_.identity.identifier.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr));
}

void GtkDesktop::on_command_line_cb(GApplication* gapp, GApplicationCommandLine* cmd, gpointer self_ptr) {
    auto* self = static_cast<GtkDesktop*>(self_ptr);
    barrier("command-line", [&] {
        if (g_application_command_line_get_is_remote(cmd) || self->setup_done_)
            self->events_->second_launch();
        else
            self->first_start();
    });
}

void GtkDesktop::on_activate_cb(GApplication*, gpointer self_ptr) {
    // The desktop opens the running application again (a dock or launcher activating it).
    auto* self = static_cast<GtkDesktop*>(self_ptr);
    barrier("activate", [&] {
        if (self->setup_done_)
            self->events_->reopened();
        else
            self->first_start();
    });
}

void GtkDesktop::first_start() {
    setup_done_ = true;
    // The application lives until the shell decides to exit, not until its last window goes.
    g_application_hold(G_APPLICATION(gapp_.get()));
    // A setup that throws ends the start as a failed one does, with its status.
    auto ok = barrier("setup", [&] { return events_->started(); },
                      [](const std::string& e) { return Status(err(e)); });
    if (!ok) {
        g_printerr("khong khoi dong duoc app: %s\n", ok.error().c_str());
        exit(101);
    }
}

Status GtkDesktop::build_main_window() {
    ensure_web_context();
    auto built = create_main_window(*this, *events_, config_, gapp_.get(), web_context_.get());
    if (!built) return err(built.error());
    main_window_ = built->window;
    main_view_ = built->view;
    for (auto& fn : after_first_page_) run_after_first_page(main_view_, kAfterFirstPageFallbackSeconds, std::move(fn));
    after_first_page_.clear();
    g_signal_connect(main_window_, "delete-event", G_CALLBACK(on_delete_event_cb), this);
    g_signal_connect(main_window_, "destroy", G_CALLBACK(on_destroy_cb), this);
    // Until a page sets its own version, the About panel shows the application's.
    if (menu_) {
        if (!menu_installed_) menu_installed_ = menu_->install(config_.identity.version).ok();
        menu_->attach(main_window_);
    }
    return {};
}

void GtkDesktop::ensure_web_context() {
    if (web_context_) return;
    const std::string& id = config_.identity.identifier;
    const Status sandbox = sandbox_trial_.outcome(clock_);
    if (!sandbox) barrier("web-sandbox", [&] { events_->web_sandbox_unavailable(sandbox.error()); });
    web_context_ = GObjectPtr<WebKitWebContext>(create_web_context(
        config_, target_.webview_data_dir(env_, id), target_.webview_cache_dir(env_, id), sandbox.ok()));
}

gboolean GtkDesktop::on_delete_event_cb(GtkWidget*, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<GtkDesktop*>(self_ptr);
    // Kept open when the decision fails: a close that loses the runner is worse than a second try.
    bool close = barrier("delete-event", [&] { return self->events_->close_requested(); },
                         [](const std::string&) { return false; });
    return close ? FALSE : TRUE;
}

void GtkDesktop::on_destroy_cb(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<GtkDesktop*>(self_ptr);
    self->main_window_ = nullptr;
    self->main_view_ = nullptr;
    barrier("destroy", [&] { self->events_->main_window_destroyed(); });
}

GtkWindow* GtkDesktop::window_for(std::string_view label) const {
    if (label == kMainWindow) return main_window_;
    if (label == kUpdateWindow) return update_window_;
    return nullptr;
}

WebKitWebView* GtkDesktop::view_for(std::string_view label) const {
    if (label == kMainWindow) return main_view_;
    if (label == kUpdateWindow) return update_view_;
    return nullptr;
}

bool GtkDesktop::has_window(std::string_view label) {
    // The update flow asks from its own thread.
    if (label == kUpdateWindow) return update_alive_.load();
    return window_for(label) != nullptr;
}

void GtkDesktop::with_window(std::string_view label, std::function<void(GtkWindow*)> fn) {
    std::string l(label);
    run_on_ui(*this, [this, l, fn = std::move(fn)] {
        if (GtkWindow* w = window_for(l)) fn(w);
    });
}

void GtkDesktop::open_update_window(const std::string& data_script) {
    auto made = std::make_shared<std::promise<void>>();
    auto done = made->get_future();
    run_on_ui(*this, [this, data_script, made] {
        make_update_window(data_script);
        made->set_value();
    });
    // A worker asks next whether the window is there; it gets the answer once the UI thread has
    // tried. Bounded, so a loop that has stopped turning cannot hold the worker for good.
    if (!on_ui_thread()) done.wait_for(std::chrono::seconds(10));
}

void GtkDesktop::make_update_window(const std::string& data_script) {
    if (update_window_) return;  // one window per label
    ensure_web_context();
    auto built = create_update_window(*events_, config_, web_context_.get(), data_script);
    if (!built) return;
    update_window_ = built->window;
    update_view_ = built->view;
    update_alive_.store(true);
    // Closing it is only closing it: the main window's close flow and the application's life
    // are not concerned (the application is held until the shell decides to exit).
    g_signal_connect(update_window_, "destroy", G_CALLBACK(on_update_destroy_cb), this);
}

void GtkDesktop::on_update_destroy_cb(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<GtkDesktop*>(self_ptr);
    self->update_alive_.store(false);
    self->update_window_ = nullptr;
    self->update_view_ = nullptr;
}

void GtkDesktop::close_window(std::string_view label) {
    with_window(label, [](GtkWindow* w) { gtk_window_close(w); });
}

void GtkDesktop::show_window(std::string_view label) {
    with_window(label, [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
}

void GtkDesktop::hide_window(std::string_view label) {
    with_window(label, [](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
}

void GtkDesktop::focus_window(std::string_view label) {
    with_window(label, [](GtkWindow* w) { gtk_window_present_with_time(w, g_get_monotonic_time() / 1000); });
}

void GtkDesktop::minimize_window(std::string_view label) {
    with_window(label, [](GtkWindow* w) { gtk_window_iconify(w); });
}

void GtkDesktop::unminimize_window(std::string_view label) {
    with_window(label, [](GtkWindow* w) { gtk_window_deiconify(w); });
}

void GtkDesktop::maximize_window(std::string_view label) {
    with_window(label, [](GtkWindow* w) { gtk_window_maximize(w); });
}

void GtkDesktop::set_inner_size(std::string_view label, Size size) {
    with_window(label, [size](GtkWindow* w) {
        int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
        gtk_window_resize(w, std::max(1, static_cast<int>(size.width) / scale),
                          std::max(1, static_cast<int>(size.height) / scale));
    });
}

void GtkDesktop::set_outer_position(std::string_view label, Point pos) {
    with_window(label, [pos](GtkWindow* w) {
        if (!is_x11_display(gtk_widget_get_display(GTK_WIDGET(w)))) return;
        int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
        gtk_window_move(w, pos.x / scale, pos.y / scale);
    });
}

void GtkDesktop::start_window_drag(std::string_view label) {
    with_window(label, [](GtkWindow* w) { begin_window_drag(w); });
}

std::optional<bool> GtkDesktop::is_maximized(std::string_view label) {
    GtkWindow* w = window_for(label);
    if (!w) return std::nullopt;
    return gtk_window_is_maximized(w) != FALSE;
}

std::optional<bool> GtkDesktop::is_minimized(std::string_view label) {
    GtkWindow* w = window_for(label);
    if (!w) return std::nullopt;
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
    if (!gw) return std::nullopt;
    return (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

std::optional<Point> GtkDesktop::outer_position(std::string_view label) {
    GtkWindow* w = window_for(label);
    if (!w || !gtk_widget_get_realized(GTK_WIDGET(w))) return std::nullopt;
    if (!is_x11_display(gtk_widget_get_display(GTK_WIDGET(w)))) return std::nullopt;
    int x = 0, y = 0;
    gtk_window_get_position(w, &x, &y);
    int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
    return Point{x * scale, y * scale};
}

std::optional<Size> GtkDesktop::inner_size(std::string_view label) {
    GtkWindow* w = window_for(label);
    if (!w) return std::nullopt;
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
    return Size{static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)};
}

std::optional<std::vector<Monitor>> GtkDesktop::monitors() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    std::vector<Monitor> out;
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        GdkRectangle r;
        gdk_monitor_get_geometry(m, &r);
        int scale = std::max(1, gdk_monitor_get_scale_factor(m));
        out.push_back(Monitor{r.x * scale, r.y * scale, r.width * scale, r.height * scale});
    }
    return out;
}

bool GtkDesktop::places_windows() { return is_x11_display(gdk_display_get_default()); }

void GtkDesktop::eval_script(std::string_view label, const std::string& script) {
    std::string l(label);
    run_on_ui(*this, [this, l, script] {
        if (l == kUpdateWindow) {
            if (update_view_) eval_in_update_page(update_view_, script);
        } else if (WebKitWebView* v = view_for(l)) {
            webkit_web_view_evaluate_javascript(v, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        }
    });
}

void GtkDesktop::emit(std::string_view event, const nlohmann::json& payload) {
    // The bridge script of each page defines window.__vo_event and fans the event out to
    // the handlers registered with window.vo.listen. A page that holds no capability in the
    // main window hears nothing.
    std::string script = "window.__vo_event && window.__vo_event(" + nlohmann::json(std::string(event)).dump() +
                         ", " + payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");";
    run_on_ui(*this, [this, script] {
        WebKitWebView* v = view_for(kMainWindow);
        // The document that committed hears events, not the one the view is on its way to.
        if (!v || !may_hear_events(config_.capabilities, kMainWindow, committed_address(v))) return;
        webkit_web_view_evaluate_javascript(v, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

void GtkDesktop::open_external(const std::string& url) {
    run_on_ui(*this, [url] {
        // The system's handler (a browser it may start) must not inherit the shell's blocked signals.
        ExitSignalsUnblocked plain_signals;
        g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr);
    });
}

void GtkDesktop::trust_dev_host(const std::string& host) {
    ensure_web_context();
    gtk::trust_dev_host(web_context_.get(), config_, host);
}

bool GtkDesktop::tray_exists() { return tray_alive_.load(); }

void GtkDesktop::set_tray_tooltip(const std::string& text) {
    run_on_ui(*this, [this, text] {
        if (tray_) tray_->set_title(text);
    });
}

void GtkDesktop::create_tray(const std::string& title, const std::vector<TrayItem>& items) {
    run_on_ui(*this, [this, title, items] {
        if (!tray_) return;
        tray_->create(title, items);
        tray_alive_.store(tray_->exists());
    });
}

void GtkDesktop::remove_tray() {
    run_on_ui(*this, [this] {
        if (tray_) tray_->remove();
        tray_alive_.store(false);
    });
}

Status GtkDesktop::install_app_menu(const std::string& about_version) {
    if (!menu_) return err("the application menu is not available");
    auto installed = menu_->install(about_version);
    if (installed) menu_installed_ = true;
    return installed;
}

void GtkDesktop::trigger_first_menu_item() {
    run_on_ui(*this, [this] {
        if (menu_) menu_->trigger_first_item();
    });
}

void GtkDesktop::notify(const std::string& title, const std::string& body, std::function<void(Status)> done) {
    // The service is another process on the bus, and the library waits for it: a hung one
    // would hold the window for as long as the bus waits, twice over. A worker waits instead and
    // hands the answer back.
    start_thread("notification", [this, title, body, done = std::move(done)]() mutable {
        Status sent = show_notification(title, body);
        if (done) post([done = std::move(done), sent] { done(sent); });
    });
}

Status GtkDesktop::set_login_item(bool enabled) {
    if (!autostart_) return err("the login item is not available");
    return enabled ? autostart_->enable() : autostart_->disable();
}

Result<bool> GtkDesktop::login_item_enabled() {
    if (!autostart_) return err("the login item is not available");
    return autostart_->enabled();
}

void GtkDesktop::exit(int status) {
    run_on_ui(*this, [this, status] {
        // The first exit decides the status; window teardown after it must not overwrite it.
        if (exit_requested_) return;
        exit_requested_ = true;
        exit_status_ = status;
        if (gapp_) g_application_quit(G_APPLICATION(gapp_.get()));
    });
}

void GtkDesktop::restart() {
    run_on_ui(*this, [this] {
        if (exit_requested_) return;
        restart_requested_ = true;
        hide_window(kMainWindow);
        release_single_instance_name();
        exit(0);
    });
}

}  // namespace vo::gtk
