#pragma once
// A recording fake of the platform interfaces (the desktop and its login item): window state in
// memory, every call logged in order, posted work run at once (tests are single-threaded unless
// they say otherwise).
#include <mutex>
#include <string>
#include <vector>

#include "core/desktop.h"
#include "core/login_item.h"

namespace vo::testing {

// The start's desktop line for the fake's defaults, in a process environment without the
// session's XDG variables.
inline const std::string kFakeDesktopFactsLine =
    "moi truong: phien khong ro, ban lam viec khong ro, khay co, giao dien sang (Adwaita), ti le 1";

class FakeDesktop : public Desktop, public LoginItem {
public:
    // Window state the fake reports.
    bool window_exists = true;
    bool visible = true;
    bool minimized = false;
    bool maximized = false;
    std::optional<Point> position = Point{100, 100};
    std::optional<Size> size = Size{1280, 820};
    std::optional<std::vector<Monitor>> monitor_list = std::vector<Monitor>{{0, 0, 1920, 1080}};
    bool places = true;  // false: a desktop where the compositor places windows (Wayland)
    std::string build_error;  // non-empty: build_main_window fails with it

    // What happened, in order ("show main", "emit xin-dong 3", ...).
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, nlohmann::json>> events;
    std::vector<std::string> scripts;
    std::vector<std::string> script_windows;  // the window each script was addressed to
    std::optional<int> exit_status;
    std::vector<std::string> opened;  // addresses handed to the system opener
    std::vector<std::string> trusted_hosts;  // hosts given the development certificate
    bool tray = false;
    bool tray_host = true;  // false: no tray host shows the icon (stock GNOME)
    DesktopLook desktop_look{false, "Adwaita", 1};
    std::string tooltip;
    std::vector<TrayItem> tray_items;
    int trays_created = 0;
    std::string menu_error;                  // non-empty: install_app_menu fails with it
    std::optional<std::string> menu_version;  // About version of the installed menu
    std::vector<std::pair<std::string, std::string>> notifications;  // (title, body) accepted
    std::string notify_error;                // non-empty: notify fails with it
    bool notify_waits = false;               // the service takes its time: answers wait in pending_notify
    std::vector<std::function<void(Status)>> pending_notify;
    bool login_item = false;
    std::string login_error;                 // non-empty: every login-item call fails with it
    int restarts = 0;
    // Worker threads the core asked for, by name, in order; they run only when a test runs them.
    std::vector<std::pair<std::string, std::function<void()>>> threads;

    std::vector<std::string> calls_copy() {
        std::lock_guard<std::mutex> g(mutex_);
        return calls;
    }

    void post(std::function<void()> fn) override { fn(); }
    bool on_ui_thread() const override { return true; }

    Status build_main_window() override {
        record("build main");
        if (!build_error.empty()) return err(build_error);
        return {};
    }
    // Only the main window's state is kept: nothing asks after the update window.
    bool has_window(std::string_view label) override { return label == kMainWindow && window_exists; }
    void open_update_window(const std::string& data_script) override {
        std::lock_guard<std::mutex> g(mutex_);
        calls.push_back("open cap-nhat " + data_script);
    }
    void close_window(std::string_view l) override {
        std::lock_guard<std::mutex> g(mutex_);
        calls.push_back("close " + std::string(l));
        if (l == kMainWindow) window_exists = false;
    }
    void show_window(std::string_view l) override { record("show", l, [&] { visible = true; }); }
    void hide_window(std::string_view l) override { record("hide", l, [&] { visible = false; }); }
    void focus_window(std::string_view l) override { record("focus", l, [] {}); }
    void use_activation_token(std::string_view l, const std::string& token) override {
        record("token " + token, l, [] {});
    }
    void minimize_window(std::string_view l) override { record("minimize", l, [&] { minimized = true; }); }
    void unminimize_window(std::string_view l) override { record("unminimize", l, [&] { minimized = false; }); }
    void maximize_window(std::string_view l) override { record("maximize", l, [&] { maximized = true; }); }
    void set_inner_size(std::string_view l, Size s) override {
        record("size " + std::to_string(s.width) + "x" + std::to_string(s.height), l, [&] { size = s; });
    }
    void set_outer_position(std::string_view l, Point p) override {
        record("move " + std::to_string(p.x) + "," + std::to_string(p.y), l, [&] { position = p; });
    }
    void start_window_drag(std::string_view l) override { record("drag", l, [] {}); }
    std::optional<bool> is_maximized(std::string_view l) override { return query(l, maximized); }
    std::optional<bool> is_minimized(std::string_view l) override { return query(l, minimized); }
    std::optional<bool> is_visible(std::string_view l) override { return query(l, visible); }
    std::optional<Point> outer_position(std::string_view l) override {
        return has_window(l) ? position : std::nullopt;
    }
    std::optional<Size> inner_size(std::string_view l) override { return has_window(l) ? size : std::nullopt; }
    std::optional<std::vector<Monitor>> monitors() override { return monitor_list; }
    bool places_windows() override { return places; }
    DesktopLook look() override { return desktop_look; }
    void eval_script(std::string_view label, const std::string& script) override {
        std::lock_guard<std::mutex> g(mutex_);
        scripts.push_back(script);
        script_windows.emplace_back(label);
    }
    void emit(std::string_view event, const nlohmann::json& payload) override {
        std::lock_guard<std::mutex> g(mutex_);
        events.emplace_back(std::string(event), payload);
        calls.push_back("emit " + std::string(event) + " " + payload.dump());
    }
    void open_external(const std::string& url) override {
        std::lock_guard<std::mutex> g(mutex_);
        opened.push_back(url);
        calls.push_back("open " + url);
    }
    void trust_dev_host(const std::string& host) override {
        std::lock_guard<std::mutex> g(mutex_);
        trusted_hosts.push_back(host);
    }
    bool tray_exists() override { return tray; }
    bool tray_host_present() override { return tray_host; }
    void set_tray_tooltip(const std::string& text) override {
        std::lock_guard<std::mutex> g(mutex_);
        if (tray) tooltip = text;
        calls.push_back("tooltip " + text);
    }
    void create_tray(const std::string& title, const std::vector<TrayItem>& items) override {
        std::lock_guard<std::mutex> g(mutex_);
        calls.push_back("tray create");
        if (tray) return;
        tray = true;
        ++trays_created;
        tooltip = title;
        tray_items = items;
    }
    void remove_tray() override {
        std::lock_guard<std::mutex> g(mutex_);
        calls.push_back("tray remove");
        tray = false;
        tray_items.clear();
    }
    Status install_app_menu(const std::string& about_version) override {
        std::lock_guard<std::mutex> g(mutex_);
        calls.push_back("menu " + about_version);
        if (!menu_error.empty()) return err(menu_error);
        menu_version = about_version;
        return {};
    }
    void trigger_first_menu_item() override { record("trigger first menu item"); }
    // Answers at once, as a service that replies straight away.
    void notify(const std::string& title, const std::string& body, std::function<void(Status)> done) override {
        Status answer;
        {
            std::lock_guard<std::mutex> g(mutex_);
            calls.push_back("notify " + title);
            if (notify_waits) {
                pending_notify.push_back(std::move(done));
                return;
            }
            if (!notify_error.empty())
                answer = err(notify_error);
            else
                notifications.emplace_back(title, body);
        }
        if (done) done(answer);
    }
    Status set_enabled(bool on) override {
        std::lock_guard<std::mutex> g(mutex_);
        calls.push_back(std::string("login item ") + (on ? "on" : "off"));
        if (!login_error.empty()) return err(login_error);
        login_item = on;
        return {};
    }
    Result<bool> enabled() const override {
        std::lock_guard<std::mutex> g(mutex_);
        if (!login_error.empty()) return err(login_error);
        return login_item;
    }
    void exit(int status) override {
        std::lock_guard<std::mutex> g(mutex_);
        if (!exit_status) exit_status = status;
        calls.push_back("exit " + std::to_string(status));
    }
    void restart() override {
        std::lock_guard<std::mutex> g(mutex_);
        ++restarts;
        calls.push_back("restart");
    }

    void start_thread(std::string_view name, std::function<void()> body) override {
        std::lock_guard<std::mutex> g(mutex_);
        threads.emplace_back(std::string(name), std::move(body));
    }
    std::vector<std::string> thread_names() {
        std::lock_guard<std::mutex> g(mutex_);
        std::vector<std::string> names;
        for (const auto& t : threads) names.push_back(t.first);
        return names;
    }

protected:
    mutable std::mutex mutex_;

    void record(const std::string& what) {
        std::lock_guard<std::mutex> g(mutex_);
        calls.push_back(what);
    }
    template <class F>
    void record(const std::string& what, std::string_view label, F change) {
        std::lock_guard<std::mutex> g(mutex_);
        calls.push_back(what + " " + std::string(label));
        if (has_window(label)) change();
    }
    std::optional<bool> query(std::string_view l, bool v) {
        if (!has_window(l)) return std::nullopt;
        return v;
    }
};

}  // namespace vo::testing
