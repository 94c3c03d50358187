#pragma once
// The start's one line about the desktop the shell runs on: the facts that explain most reports
// of a hidden window, a missing icon, odd colours or an odd size.
#include <string>
#include <string_view>

#include "core/desktop.h"

namespace vo {

class Env;

// True for a dark style: asked for by the settings, or a dark variant named by the theme
// ("Adwaita-dark", "Adwaita:dark").
bool is_dark_look(const DesktopLook& look);

// "moi truong: phien {type}, ban lam viec {desktop}, khay {co|khong}, giao dien {toi|sang}
// ({theme}), ti le {scale}", with "khong ro" for what is not known. "khay" says whether a tray
// host shows the icon.
std::string desktop_facts_line(const Env& env, bool tray_host, const DesktopLook& look);

}  // namespace vo
