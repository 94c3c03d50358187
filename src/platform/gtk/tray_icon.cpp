#include "platform/gtk/tray_icon.h"

#include <libayatana-appindicator/app-indicator.h>

#include "core/barrier.h"

namespace vo::gtk {

namespace {
// The identifier every host sees for this item.
constexpr const char* kIndicatorId = "khay";
constexpr const char* kItemIdKey = "vo-tray-item-id";
}  // namespace

void TrayIcon::create(const std::string& title, const std::vector<TrayItem>& items) {
    if (indicator_) return;
    // The application's default icon when it has one; without one no icon is set.
    const gchar* icon = gtk_window_get_default_icon_name();
    AppIndicator* indicator = app_indicator_new(kIndicatorId, icon ? icon : "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator) return;
    // Hosts run in other processes and look the icon up by name; tell them where it lives.
    if (icon && !icon_dir_.empty()) app_indicator_set_icon_theme_path(indicator, icon_dir_.c_str());
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    GtkWidget* first = nullptr;
    for (const auto& item : items) {
        GtkWidget* mi = gtk_menu_item_new_with_label(item.text.c_str());
        g_object_set_data_full(G_OBJECT(mi), kItemIdKey, g_strdup(item.id.c_str()), g_free);
        g_signal_connect(mi, "activate", G_CALLBACK(on_activate_cb), this);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), mi);
        if (!first) first = mi;
    }
    gtk_widget_show_all(menu);
    app_indicator_set_title(indicator, title.c_str());
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    if (first) app_indicator_set_secondary_activate_target(indicator, first);
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    indicator_ = indicator;
    menu_ = menu;
}

void TrayIcon::remove() {
    if (indicator_) {
        // Passive first, so hosts take it off at once even before the object goes away.
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(indicator_);
        indicator_ = nullptr;
    }
    if (menu_) {
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
        menu_ = nullptr;
    }
}

void TrayIcon::set_title(const std::string& title) {
    if (indicator_) app_indicator_set_title(indicator_, title.c_str());
}

void TrayIcon::on_activate_cb(GtkMenuItem* item, gpointer self_ptr) {
    auto* self = static_cast<TrayIcon*>(self_ptr);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
    if (id && self->on_item_) barrier("tray item", [&] { self->on_item_(id); });
}

}  // namespace vo::gtk
