#pragma once
// The tray icon over the StatusNotifierItem protocol (libayatana-appindicator). The protocol
// has no left click that reaches the application: the secondary activation (a middle click in
// most hosts) stands in for it and opens the window like the first menu item.
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "core/desktop.h"
#include "platform/gtk/gobject_ptr.h"

typedef struct _AppIndicator AppIndicator;

namespace vo::gtk {

class TrayIcon {
public:
    // Called on the UI thread with the identifier of a clicked menu item.
    using ItemHandler = std::function<void(const std::string&)>;

    explicit TrayIcon(ItemHandler on_item) : on_item_(std::move(on_item)) {}
    ~TrayIcon() { remove(); }
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Creates the icon unless it exists; a failure leaves none.
    void create(const std::string& title, const std::vector<TrayItem>& items);
    // Takes the icon off the tray and drops it.
    void remove();
    bool exists() const { return static_cast<bool>(indicator_); }
    // The protocol has no tooltip; hosts show the title instead.
    void set_title(const std::string& title);
    // Folder where hosts find the application's icon by name (the bundle's icons folder).
    void set_icon_dir(std::string dir) { icon_dir_ = std::move(dir); }

private:
    static void on_activate_cb(GtkMenuItem* item, gpointer self);

    ItemHandler on_item_;
    GObjectPtr<AppIndicator> indicator_;
    GObjectPtr<GtkWidget> menu_;  // our own reference, sunk
    std::string icon_dir_;
};

}  // namespace vo::gtk
