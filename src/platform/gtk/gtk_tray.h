#pragma once
// The tray part of the GTK desktop: the tray icon, once the first instance has started it.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "core/desktop.h"
#include "platform/gtk/tray_host_watch.h"
#include "platform/gtk/tray_icon.h"

namespace vo::gtk {

class GtkTray : public virtual DesktopTray {
public:
    explicit GtkTray(DesktopThreads& threads) : threads_(threads) {}
    ~GtkTray() override;
    GtkTray(const GtkTray&) = delete;
    GtkTray& operator=(const GtkTray&) = delete;

    // Makes the tray available, menu clicks going to on_item, the application's icon found by
    // name in icon_dir when there is one, and follows the tray host, its changes going to
    // on_host (UI thread). Until then, and after stop_tray, there is neither icon nor host.
    void start_tray(TrayIcon::ItemHandler on_item, const std::optional<std::string>& icon_dir,
                    TrayHostWatch::Changed on_host);
    // Takes the icon off the tray for good.
    void stop_tray();

    bool tray_exists() override;
    bool tray_host_present() override;
    void set_tray_tooltip(const std::string& text) override;
    void create_tray(const std::string& title, const std::vector<TrayItem>& items) override;
    void remove_tray() override;

private:
    DesktopThreads& threads_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<TrayHostWatch> host_;
    std::atomic<bool> tray_alive_{false};  // read by the watchdog's thread
};

}  // namespace vo::gtk
