/*
 * Keeps the tray icon and the host watch, both made by start_tray and dropped by stop_tray, and
 * hands each tray change to run_on_ui with threads_. tray_alive_ mirrors whether the icon exists,
 * so tray_exists answers without touching the icon.
 */
#include "platform/gtk/gtk_tray.h"

#include <utility>

namespace vo::gtk {

GtkTray::~GtkTray() { stop_tray(); }

void GtkTray::start_tray(TrayIcon::ItemHandler on_item, const std::optional<std::string>& icon_dir,
                         TrayHostWatch::Changed on_host) {
    tray_ = std::make_unique<TrayIcon>(std::move(on_item));
    if (icon_dir) tray_->set_icon_dir(*icon_dir);
    host_ = std::make_unique<TrayHostWatch>(std::move(on_host));
}

void GtkTray::stop_tray() {
    host_.reset();
    tray_.reset();
}

bool GtkTray::tray_exists() { return tray_alive_.load(); }

bool GtkTray::tray_host_present() { return host_ && host_->present(); }

void GtkTray::set_tray_tooltip(const std::string& text) {
    run_on_ui(threads_, [this, text] {
        if (tray_) tray_->set_title(text);
    });
}

void GtkTray::create_tray(const std::string& title, const std::vector<TrayItem>& items) {
    run_on_ui(threads_, [this, title, items] {
        if (!tray_) return;
        tray_->create(title, items);
        // Stored after create, from the icon's own answer, so a create that failed to show an icon
        // reads as no tray.
        tray_alive_.store(tray_->exists());
    });
}

void GtkTray::remove_tray() {
    run_on_ui(threads_, [this] {
        if (tray_) tray_->remove();
        tray_alive_.store(false);
    });
}

}  // namespace vo::gtk
