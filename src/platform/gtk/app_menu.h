#pragma once
// The application menu: "Morvessin" (About, Hide, Quit), "Edit" and "Window", with their GTK
// counterparts of the standard items. A Linux window has no global menu bar to put it in and a
// menu bar inside the window would take height from the page, so the menu opens as a popup at
// the window's top-left corner on F10, the key GTK desktops use for a window's main menu.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/gtk/gobject_ptr.h"

namespace vo::gtk {

class AppMenu {
public:
    // What the menu's items do beyond plain window operations.
    struct Handlers {
        std::function<void()> quit;                  // the application's quit request
        std::function<GtkWindow*()> main_window;     // the main window, or null
        std::function<WebKitWebView*()> main_view;   // its web view, or null
    };

    AppMenu(GtkApplication* gapp, std::string product_name, Handlers handlers);
    ~AppMenu();
    AppMenu(const AppMenu&) = delete;
    AppMenu& operator=(const AppMenu&) = delete;

    // Builds the menu with this About version and makes it the one F10 opens.
    Status install(const std::string& about_version);
    // Lets F10 on this window open the menu.
    void attach(GtkWindow* window);
    // Activates the first item of the first submenu (the About item).
    void trigger_first_item();
    // Opens the About panel.
    void show_about();

    // Carries out one of the menu's actions, by its name.
    void activate(std::string_view name);

private:
    void add_actions();
    static gboolean on_key_press_cb(GtkWidget* widget, GdkEventKey* event, gpointer self);

    Handlers handlers_;
    GtkApplication* gapp_;
    std::string product_name_;
    std::string about_version_;
    GObjectPtr<GMenu> model_;
    GObjectPtr<GtkWidget> popup_;  // our own reference, sunk
    // Gives up the popup, which GTK may still hold elsewhere (an attach widget), for good.
    void drop_popup();
    GtkWidget* about_ = nullptr;  // the open About panel, if any
};

}  // namespace vo::gtk
