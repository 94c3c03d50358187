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
    GObjectPtr<AppIndicator> indicator(
        app_indicator_new(kIndicatorId, icon ? icon : "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    if (!indicator) return;
    // Hosts run in other processes and look the icon up by name; tell them where it lives.
    if (icon && !icon_dir_.empty()) app_indicator_set_icon_theme_path(indicator.get(), icon_dir_.c_str());
    GObjectPtr<GtkWidget> menu(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
    GtkWidget* first = nullptr;
    for (const auto& item : items) {
        GtkWidget* mi = gtk_menu_item_new_with_label(item.text.c_str());
        g_object_set_data_full(G_OBJECT(mi), kItemIdKey, g_strdup(item.id.c_str()), g_free);
        g_signal_connect(mi, "activate", G_CALLBACK(on_activate_cb), this);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), mi);
        if (!first) first = mi;
    }
    gtk_widget_show_all(menu.get());
    app_indicator_set_title(indicator.get(), title.c_str());
    app_indicator_set_menu(indicator.get(), GTK_MENU(menu.get()));
    if (first) app_indicator_set_secondary_activate_target(indicator.get(), first);
    app_indicator_set_status(indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
    indicator_ = std::move(indicator);
    menu_ = std::move(menu);
}

void TrayIcon::remove() {
    if (indicator_) {
        // Passive first, so hosts take it off at once even before the object goes away.
        app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
        indicator_.reset();
    }
    if (menu_) {
        gtk_widget_destroy(menu_.get());
        menu_.reset();
    }
}

void TrayIcon::set_title(const std::string& title) {
    if (indicator_) app_indicator_set_title(indicator_.get(), title.c_str());
}

void TrayIcon::on_activate_cb(GtkMenuItem* item, gpointer self_ptr) {
    auto* self = static_cast<TrayIcon*>(self_ptr);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
    if (id && self->on_item_) barrier("tray item", [&] { self->on_item_(id); });
}

}  // namespace vo::gtk
