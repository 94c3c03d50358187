/*
 * Builds the start-up log line about the desktop from the environment, the tray flag and the look.
 * Outside text goes through loggable, and the theme is lowercased before its suffix is checked.
 */
#include "app/desktop_facts.h"

#include <algorithm>
#include <cctype>

#include "core/env.h"

namespace vo {
namespace {

constexpr std::string_view kUnknown = "khong ro";

// A value from outside, fit for one log line: no control characters, nothing empty.
std::string loggable(std::string_view value) {
    std::string out;
    // Bytes below 0x20 and DEL become '?', so a newline in an environment value cannot split the
    // log line. Bytes from 0x80 up pass unchanged.
    for (char c : value) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return out.empty() ? std::string(kUnknown) : out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

bool is_dark_look(const DesktopLook& look) {
    if (look.prefer_dark) return true;
    const std::string theme = lower(look.theme);
    // Lowercasing first makes "Adwaita-Dark" count as dark. "dark" anywhere else in the name does
    // not.
    return theme.ends_with("-dark") || theme.ends_with(":dark");
}

std::string desktop_facts_line(const Env& env, bool tray_host, const DesktopLook& look) {
    return "moi truong: phien " + loggable(env.get("XDG_SESSION_TYPE").value_or("")) + ", ban lam viec " +
           loggable(env.get("XDG_CURRENT_DESKTOP").value_or("")) + ", khay " + (tray_host ? "co" : "khong") +
           ", giao dien " + (is_dark_look(look) ? "toi" : "sang") + " (" + loggable(look.theme) +
           "), ti le " + std::to_string(look.scale);
}

}  // namespace vo
