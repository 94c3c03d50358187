#include "platform/gtk/gtk_desktop.h"

#include <glib-unix.h>

#include <filesystem>
#include <optional>
#include <utility>

#include "app/desktop_events.h"
#include "core/barrier.h"
#include "core/shell_config.h"
#include "platform/gtk/app_menu.h"
#include "platform/gtk/desktop_notifications.h"
#include "platform/exit_signals.h"
#include "platform/install_layout.h"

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

// The parts hold this desktop as their UI thread: a reference to a virtual base, made before any
// part (no member function may be called here, before the bases are built).
GtkDesktop::GtkDesktop(const ShellConfig& config, const Target& target, const Env& env, Clock& clock,
                       std::filesystem::path exe)
    : GtkWindows(static_cast<DesktopThreads&>(*this), config, target, env, clock,
                 NavigationHandoff{[this](const std::string& host) { trust_dev_host(host); },
                                   [this](const std::string& url) { open_external(url); }}),
      GtkWebViews(static_cast<DesktopThreads&>(*this), config, static_cast<GtkWindows&>(*this)),
      GtkTray(static_cast<DesktopThreads&>(*this)),
      GtkNotifications(static_cast<DesktopThreads&>(*this)),
      config_(config),
      exe_(std::move(exe)),
      ui_thread_(std::this_thread::get_id()) {}

GtkDesktop::~GtkDesktop() {
    stop_tray();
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
    prepare_web_processes();
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return err(std::string("cannot open display: ") + (display ? display : ""));
    }
    gapp_.reset(gtk_application_new(config_.identity.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    GtkWindows::attach(events, gapp_.get());
    g_signal_connect(gapp_.get(), "command-line", G_CALLBACK(on_command_line_cb), this);
    g_signal_connect(gapp_.get(), "activate", G_CALLBACK(on_activate_cb), this);
    GErrorPtr e;
    if (!g_application_register(G_APPLICATION(gapp_.get()), nullptr, e.out())) return err(error_text(e));
    // Asked now: once the loop has run, the application is no longer registered.
    const bool remote = g_application_get_is_remote(G_APPLICATION(gapp_.get()));
    if (!remote) register_facilities();
    // A second launch only hands its arguments over: a Ctrl+C ends it as it ends any program.
    if (remote) end_on_exit_signals();

    std::vector<char*> argv;
    for (auto& a : args_) argv.push_back(a.data());
    argv.push_back(nullptr);
    int remote_status =
        g_application_run(G_APPLICATION(gapp_.get()), static_cast<int>(argv.size() - 1), argv.data());
    // A second launch hands its arguments to the running shell and ends here.
    if (remote) return remote_status;
    stop_tray();
    barrier("loop ended", [&] { events.loop_ended(restart_requested_); });
    return exit_status_;
}

void GtkDesktop::register_facilities() {
    const std::string& product_name = config_.identity.product_name;
    auto icon_dir = install_app_icon();
    // The notification service is another process: an installed shell's icon it finds by name
    // in the desktop's theme, a bundle's only as a file.
    NotificationIcon icon;
    if (install_prefix(exe_))
        icon.name = config_.identity.identifier;
    else if (icon_dir)
        icon.image_path = *icon_dir + "/" + kIconName + ".svg";
    init_notifications(product_name, std::move(icon), [this](const std::string& token) {
        run_on_ui(*this, [this, token] { events_->notification_clicked(token); });
    });
    start_tray([this](const std::string& id) { events_->tray_item_clicked(id); }, icon_dir,
               [this](bool present) { events_->tray_host_changed(present); });
    menu_ = std::make_unique<AppMenu>(
        gapp_.get(), product_name,
        AppMenu::Handlers{[this] { request_exit(); }, [this] { return window_for(kMainWindow); },
                          [this] { return view_for(kMainWindow); }});
    // Session end, a service manager or a terminal asks politely: the close flow decides. The
    // signals are blocked everywhere but on their own thread (main blocked them first).
    for (int sig : kExitSignals) g_unix_signal_add(sig, on_exit_signal_cb, this);
    start_exit_signal_thread();
    // One that came while WebKit and GTK started is asked as soon as the loop runs.
    if (exit_signal_arrived_early()) g_idle_add(on_early_exit_signal_cb, this);
}

std::optional<std::string> GtkDesktop::install_app_icon() {
    // The bundle carries its icon next to the executable; windows, the About panel and the tray
    // find it by name through the icon theme's search path.
    std::filesystem::path dir = exe_.parent_path() / "icons";
    std::error_code ec;
    if (!std::filesystem::exists(dir / (std::string(kIconName) + ".svg"), ec)) return std::nullopt;
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), dir.c_str());
    gtk_window_set_default_icon_name(kIconName);
    return dir.string();
}

gboolean GtkDesktop::on_exit_signal_cb(gpointer self_ptr) {
    barrier("exit signal", [&] { static_cast<GtkDesktop*>(self_ptr)->request_exit(); });
    return G_SOURCE_CONTINUE;
}

gboolean GtkDesktop::on_early_exit_signal_cb(gpointer self_ptr) {
    on_exit_signal_cb(self_ptr);
    return G_SOURCE_REMOVE;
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
    if (auto built = GtkWindows::build_main_window(); !built) return built;
    // Until a page sets its own version, the About panel shows the application's.
    if (menu_) {
        if (!menu_installed_) menu_installed_ = menu_->install(config_.identity.version).ok();
        menu_->attach(window_for(kMainWindow));
    }
    return {};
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
