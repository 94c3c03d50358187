/*
 * Tests desktop_facts_line, which builds one log line from XDG_SESSION_TYPE, XDG_CURRENT_DESKTOP,
 * whether a tray host exists, and the desktop's look (a dark flag, a theme name and a scale). The
 * table pins how missing values, dark themes and unsafe characters are written.
 */
#include "app/desktop_facts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/env.h"

namespace vo::testing {
namespace {

TEST(DesktopFacts, OneLineNamesSessionDesktopTrayStyleAndScale) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        bool tray_host;
        // Fields in order: dark flag from settings, theme name, scale.
        DesktopLook look;
        const char* line;
    };
    const std::map<std::string, std::string> xfce{{"XDG_SESSION_TYPE", "x11"}, {"XDG_CURRENT_DESKTOP", "XFCE"}};
    const std::map<std::string, std::string> gnome{{"XDG_SESSION_TYPE", "wayland"},
                                                   {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}};
    // Dark is reported when the flag is set, or when the theme names a dark variant as "-Dark" or
    // ":dark". "Darkly-Blue" stays light, so merely containing the word is not enough. Missing or
    // empty values are replaced by one placeholder.
    const Case cases[] = {
        {"light X11 session with a tray host", xfce, true, {false, "Adwaita", 1},
         "moi truong: phien x11, ban lam viec XFCE, khay co, giao dien sang (Adwaita), ti le 1"},
        {"dark asked for by the settings, doubled", gnome, false, {true, "Yaru", 2},
         "moi truong: phien wayland, ban lam viec ubuntu:GNOME, khay khong, giao dien toi (Yaru), ti le 2"},
        {"dark variant named by the theme", xfce, true, {false, "Breeze-Dark", 1},
         "moi truong: phien x11, ban lam viec XFCE, khay co, giao dien toi (Breeze-Dark), ti le 1"},
        {"dark variant forced as GTK_THEME writes it", xfce, true, {false, "Adwaita:dark", 1},
         "moi truong: phien x11, ban lam viec XFCE, khay co, giao dien toi (Adwaita:dark), ti le 1"},
        {"a theme that only contains the word", xfce, true, {false, "Darkly-Blue", 1},
         "moi truong: phien x11, ban lam viec XFCE, khay co, giao dien sang (Darkly-Blue), ti le 1"},
        {"nothing known", {}, false, {false, "", 1},
         "moi truong: phien khong ro, ban lam viec khong ro, khay khong, giao dien sang (khong ro), "
         "ti le 1"},
        {"a value that would break the line", {{"XDG_SESSION_TYPE", "x11\n[1] gia"}, {"XDG_CURRENT_DESKTOP", ""}},
         true, {false, "A\tB", 1},
         "moi truong: phien x11?[1] gia, ban lam viec khong ro, khay co, giao dien sang (A?B), ti le 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Env is built straight from the case's map, so variables the map lacks count as unset.
        EXPECT_EQ(desktop_facts_line(Env(c.env), c.tray_host, c.look), c.line);
    }
}

}  // namespace
}  // namespace vo::testing
