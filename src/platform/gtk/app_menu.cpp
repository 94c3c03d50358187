/*
 * Builds the application menu as a GMenu model shown through a GtkMenu popup, and registers one
 * application action per item. Every action's activate signal goes through barrier into activate,
 * which dispatches by name: About and Quit go to their own handlers, editing names become WebKit
 * editing commands on the main view, and the rest become operations on the main window. install
 * must run before F10 can open anything, and attach wires F10 on each window.
 */
#include "platform/gtk/app_menu.h"

#include <gdk/gdkkeysyms.h>

#include "core/barrier.h"

namespace vo::gtk {
namespace {

AppMenu* self_of(gpointer p) { return static_cast<AppMenu*>(p); }

// The first item of a menu model, looking through its sections.
bool first_item_action(GMenuModel* model, std::string& action, GVariantPtr& target) {
    // Searches depth first: a section is searched in place, and the first plain item ends the
    // search.
    int n = g_menu_model_get_n_items(model);
    for (int i = 0; i < n; ++i) {
        if (GObjectPtr<GMenuModel> section{g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)}) {
            // A section with no usable item lets the search go on to the next entry.
            if (first_item_action(section.get(), action, target)) return true;
            continue;
        }
        GCharPtr name;
        // A plain item without a string action stops the search with false rather than skipping
        // it.
        if (!g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", name.out())) return false;
        action = name.get();
        // target stays null when the item has no target attribute.
        target.reset(g_menu_model_get_item_attribute_value(model, i, G_MENU_ATTRIBUTE_TARGET, nullptr));
        return true;
    }
    return false;
}

void append(GMenu* section, const char* label, const char* action) { g_menu_append(section, label, action); }

// A submenu made of sections, each a list of (label, action) pairs.
GObjectPtr<GMenu> submenu(std::initializer_list<std::initializer_list<std::pair<const char*, const char*>>> sections) {
    GObjectPtr<GMenu> menu(g_menu_new());
    for (const auto& items : sections) {
        GObjectPtr<GMenu> section(g_menu_new());
        for (const auto& [label, action] : items) append(section.get(), label, action);
        g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
    }
    return menu;
}

}  // namespace

AppMenu::AppMenu(GtkApplication* gapp, std::string product_name, Handlers handlers)
    : handlers_(std::move(handlers)), gapp_(gapp), product_name_(std::move(product_name)) {
    add_actions();
}

AppMenu::~AppMenu() {
    // Destroying the panel runs its destroy handler while this object is still valid.
    if (about_) gtk_widget_destroy(about_);
    drop_popup();
}

void AppMenu::drop_popup() {
    // Destroying makes other holders, such as the attach widget, let go; reset then drops this
    // object's own reference.
    if (popup_) gtk_widget_destroy(popup_.get());
    popup_.reset();
}

void AppMenu::add_actions() {
    // These names must match the ones activate tests and the "app." targets that install uses.
    static const char* const names[] = {"about",    "hide", "quit", "undo",         "redo",  "cut",
                                        "copy",     "paste", "select-all", "minimize", "zoom", "close-window",
                                        "fullscreen"};
    for (const char* name : names) {
        GObjectPtr<GSimpleAction> action(g_simple_action_new(name, nullptr));
        // The unary plus turns the captureless lambda into a plain function pointer for
        // G_CALLBACK.
        g_signal_connect(action.get(), "activate", G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer p) {
                             barrier("menu action", [&] { self_of(p)->activate(g_action_get_name(G_ACTION(a))); });
                         }),
                         this);
        // The action map keeps its own reference, so the local pointer may release it.
        g_action_map_add_action(G_ACTION_MAP(gapp_), G_ACTION(action.get()));
    }
    const gchar* quit_keys[] = {"<Control>q", nullptr};
    const gchar* close_keys[] = {"<Control>w", nullptr};
    const gchar* fullscreen_keys[] = {"F11", nullptr};
    gtk_application_set_accels_for_action(gapp_, "app.quit", quit_keys);
    gtk_application_set_accels_for_action(gapp_, "app.close-window", close_keys);
    gtk_application_set_accels_for_action(gapp_, "app.fullscreen", fullscreen_keys);
}

void AppMenu::activate(std::string_view name) {
    // About and Quit are handled before any window lookup, so they work with no main window.
    if (name == "about") return show_about();
    if (name == "quit") return handlers_.quit();
    static const std::pair<std::string_view, const char*> editing[] = {
        {"undo", WEBKIT_EDITING_COMMAND_UNDO}, {"redo", WEBKIT_EDITING_COMMAND_REDO},
        {"cut", WEBKIT_EDITING_COMMAND_CUT},   {"copy", WEBKIT_EDITING_COMMAND_COPY},
        {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL}};
    // A matching editing name returns even when there is no view, so it never falls through to the
    // window operations.
    for (const auto& [action, command] : editing) {
        if (name != action) continue;
        if (WebKitWebView* v = handlers_.main_view()) webkit_web_view_execute_editing_command(v, command);
        return;
    }
    GtkWindow* w = handlers_.main_window();
    // With no main window, the remaining actions do nothing.
    if (!w) return;
    if (name == "hide") {
        gtk_widget_hide(GTK_WIDGET(w));
    } else if (name == "minimize") {
        gtk_window_iconify(w);
    } else if (name == "zoom") {
        if (gtk_window_is_maximized(w))
            gtk_window_unmaximize(w);
        else
            gtk_window_maximize(w);
    } else if (name == "close-window") {
        // Goes through the window's close request, like its close button.
        gtk_window_close(w);
    } else if (name == "fullscreen") {
        GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
        // An unrealized window has no GdkWindow, and then the action always enters full screen.
        if (gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_FULLSCREEN))
            gtk_window_unfullscreen(w);
        else
            gtk_window_fullscreen(w);
    }
}

Status AppMenu::install(const std::string& about_version) {
    std::string about = "About " + product_name_;
    GObjectPtr<GMenu> root(g_menu_new());
    // Each item of the product submenu sits in its own section, so separators divide About, Hide
    // and Quit.
    auto app = submenu({{{about.c_str(), "app.about"}}, {{"Hide", "app.hide"}}, {{"Quit", "app.quit"}}});
    auto edit = submenu({{{"Undo", "app.undo"}, {"Redo", "app.redo"}},
                         {{"Cut", "app.cut"}, {"Copy", "app.copy"}, {"Paste", "app.paste"},
                          {"Select All", "app.select-all"}}});
    auto win = submenu({{{"Minimize", "app.minimize"}, {"Zoom", "app.zoom"}},
                        {{"Close Window", "app.close-window"}, {"Toggle Full Screen", "app.fullscreen"}}});
    g_menu_append_submenu(root.get(), product_name_.c_str(), G_MENU_MODEL(app.get()));
    g_menu_append_submenu(root.get(), "Edit", G_MENU_MODEL(edit.get()));
    g_menu_append_submenu(root.get(), "Window", G_MENU_MODEL(win.get()));

    // The new popup is built before the old one is dropped, so a failure leaves the previous menu
    // working.
    GtkWidget* popup = gtk_menu_new_from_model(G_MENU_MODEL(root.get()));
    if (!popup) return err("cannot build the application menu");
    drop_popup();
    // Sinking makes the floating reference this object's own.
    popup_.reset(GTK_WIDGET(g_object_ref_sink(popup)));
    model_ = std::move(root);
    about_version_ = about_version;
    // Items resolve their actions through the window the menu is attached to.
    if (GtkWindow* w = handlers_.main_window())
        gtk_menu_attach_to_widget(GTK_MENU(popup_.get()), GTK_WIDGET(w), nullptr);
    return {};
}

void AppMenu::attach(GtkWindow* window) {
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press_cb), this);
    // Only the first window attached becomes the menu's attach widget.
    if (popup_ && !gtk_menu_get_attach_widget(GTK_MENU(popup_.get())))
        gtk_menu_attach_to_widget(GTK_MENU(popup_.get()), GTK_WIDGET(window), nullptr);
}

gboolean AppMenu::on_key_press_cb(GtkWidget* widget, GdkEventKey* event, gpointer p) {
    auto* self = self_of(p);
    // Lock keys and other non-default modifiers are masked out, so only a bare F10 opens the menu;
    // Shift+F10 or Ctrl+F10 does not.
    GdkModifierType mods = static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
    // FALSE lets other handlers, and the page, have the key.
    if (event->keyval != GDK_KEY_F10 || mods != 0 || !self->popup_) return FALSE;
    gtk_menu_popup_at_widget(GTK_MENU(self->popup_.get()), widget, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                             reinterpret_cast<GdkEvent*>(event));
    // Opened from the keyboard: the arrows and Return work from the first item on.
    gtk_menu_shell_select_first(GTK_MENU_SHELL(self->popup_.get()), FALSE);
    // TRUE stops the key from reaching the page.
    return TRUE;
}

void AppMenu::trigger_first_item() {
    // A hidden main window is left hidden.
    if (GtkWindow* w = handlers_.main_window(); w && gtk_widget_get_visible(GTK_WIDGET(w))) gtk_window_present(w);
    // Before install there is no model, and nothing happens.
    if (!model_ || g_menu_model_get_n_items(G_MENU_MODEL(model_.get())) == 0) return;
    // The link is null when the first root entry is not a submenu.
    GObjectPtr<GMenuModel> first(g_menu_model_get_item_link(G_MENU_MODEL(model_.get()), 0, G_MENU_LINK_SUBMENU));
    if (!first) return;
    std::string action;
    GVariantPtr target;
    if (!first_item_action(first.get(), action, target)) return;
    // Menu actions are named "app.<name>"; the application's action group knows them as <name>.
    std::string name = action.rfind("app.", 0) == 0 ? action.substr(4) : action;
    g_action_group_activate_action(G_ACTION_GROUP(gapp_), name.c_str(), target.get());
}

void AppMenu::show_about() {
    // A second request replaces the open panel instead of stacking another.
    if (about_) gtk_widget_destroy(about_);
    GtkWidget* about = gtk_about_dialog_new();
    gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), product_name_.c_str());
    gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), about_version_.c_str());
    // The panel shows the application's icon when it has one, never a "missing image" sign.
    GListPtr icons(gtk_window_get_default_icon_list());
    if (!icons && !gtk_window_get_default_icon_name()) {
        // A 1×1 RGBA pixbuf filled with zero is fully transparent, so the logo slot shows nothing.
        GObjectPtr<GdkPixbuf> blank(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 1, 1));
        gdk_pixbuf_fill(blank.get(), 0);
        gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(about), blank.get());
    }
    if (GtkWindow* w = handlers_.main_window(); w && gtk_widget_get_visible(GTK_WIDGET(w)))
        gtk_window_set_transient_for(GTK_WINDOW(about), w);
    // Any response, including closing, destroys the panel.
    g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    g_signal_connect(about, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer p) {
                         // about_ is cleared only while it still points to this panel.
                         if (self_of(p)->about_ == w) self_of(p)->about_ = nullptr;
                     }),
                     this);
    about_ = about;
    gtk_window_present(GTK_WINDOW(about));
}

}  // namespace vo::gtk
