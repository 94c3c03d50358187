#pragma once
// cau-hinh.json: this machine's registration, backup origins, three switches and the saved
// main-window placement. No cache: every user loads the file afresh, every writer loads,
// changes its own fields and saves the whole file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vo {

class Paths;
class Clock;

// The saved main-window placement, in physical pixels.
struct WindowGeometry {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t rong = 0;
    uint32_t cao = 0;
    bool phong_to = false;
    bool operator==(const WindowGeometry&) const = default;
};

// The in-memory form of cau-hinh.json; fields in file order.
struct ShellSettings {
    std::string nut;
    std::string token;
    std::string trung_tam;
    std::vector<std::string> ten_mien_du_phong;
    bool khay = false;
    bool giu_thuc = true;
    bool thong_bao = true;
    std::optional<WindowGeometry> cua_so;
    bool operator==(const ShellSettings&) const = default;
};

inline constexpr const char* kSettingsFile = "cau-hinh.json";

// Parses file text; nothing when any rule fails (the caller then uses the defaults).
std::optional<ShellSettings> parse_settings(std::string_view text);

// The file text: indented, keys in order, no newline after the closing brace.
std::string format_settings(const ShellSettings& s);

// One line of JSON with no whitespace: the reply of xem_may and the diagnostics header.
std::string compact_settings(const ShellSettings& s);

// Loads the file; never fails (defaults for a missing or invalid file).
ShellSettings load_settings(const Paths& paths);

// Saves the whole file atomically, readable by its owner only; the error is the file-system
// error text. A file that exists but does not load is first renamed to
// "cau-hinh.json.hong-<epoch seconds>" (and the log says so), never overwritten.
Status save_settings(const Paths& paths, Clock& clock, const ShellSettings& s);
// The same with the system's clock.
Status save_settings(const Paths& paths, const ShellSettings& s);

}  // namespace vo
