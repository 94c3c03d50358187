#pragma once
// cau-hinh.json: this machine's registration, backup origins, three switches and the saved
// main-window placement. No cache: every user loads the file afresh, every writer loads,
// changes its own fields and saves the whole file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/file_write.h"
#include "core/result.h"

namespace vo {

class Paths;
class Clock;

// The saved main-window placement, in physical pixels.
struct WindowGeometry {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool maximized = false;
    bool operator==(const WindowGeometry&) const = default;
};

// The in-memory form of cau-hinh.json; the file's keys are in kSettingsFields.
struct ShellSettings {
    std::string node_id;                      // this machine's node at the center
    std::string token;                        // empty: the machine is not registered
    std::string center;                       // empty: the product's default web origin
    std::vector<std::string> backup_domains;  // backup center origins
    bool tray_enabled = false;
    bool keep_awake = true;
    bool notifications_enabled = true;
    std::optional<WindowGeometry> window;  // the saved main-window placement
    bool operator==(const ShellSettings&) const = default;
};

// One key of the file: its spelling, whether the file loads without it, and the member it fills.
struct SettingsField {
    const char* key;
    bool required;
    std::variant<std::string ShellSettings::*, std::vector<std::string> ShellSettings::*, bool ShellSettings::*,
                 std::optional<WindowGeometry> ShellSettings::*>
        member;
};

// Every key of the file, in the order it is written; parsing, both written forms, the duplicate
// check and the switches shown to pages all go through this one table.
inline constexpr SettingsField kSettingsFields[] = {
    {"nut", true, &ShellSettings::node_id},
    {"token", true, &ShellSettings::token},
    {"trung_tam", false, &ShellSettings::center},
    {"ten_mien_du_phong", false, &ShellSettings::backup_domains},
    {"khay", false, &ShellSettings::tray_enabled},
    {"giu_thuc", false, &ShellSettings::keep_awake},
    {"thong_bao", false, &ShellSettings::notifications_enabled},
    {"cua_so", false, &ShellSettings::window},
};

// One key of the saved placement, as above.
struct GeometryField {
    const char* key;
    bool required;
    std::variant<int32_t WindowGeometry::*, uint32_t WindowGeometry::*, bool WindowGeometry::*> member;
};

// Every key of the saved placement, in the order it is written.
inline constexpr GeometryField kGeometryFields[] = {
    {"x", true, &WindowGeometry::x},
    {"y", true, &WindowGeometry::y},
    {"rong", true, &WindowGeometry::width},
    {"cao", true, &WindowGeometry::height},
    {"phong_to", false, &WindowGeometry::maximized},
};

// The file's key for a member of ShellSettings.
template <class T>
constexpr const char* settings_key(T ShellSettings::*member) {
    for (const auto& f : kSettingsFields)
        if (auto m = std::get_if<T ShellSettings::*>(&f.member); m && *m == member) return f.key;
    return nullptr;
}

inline constexpr const char* kSettingsFile = "cau-hinh.json";

// Parses file text; nothing when any rule fails (the caller then uses the defaults).
std::optional<ShellSettings> parse_settings(std::string_view text);

// The file text: indented, keys in order, no newline after the closing brace.
std::string format_settings(const ShellSettings& s);

// One line of JSON with no whitespace: the reply of xem_may and the diagnostics header.
std::string compact_settings(const ShellSettings& s);

// What a load found in the file's place.
enum class SettingsFileState {
    Loaded,      // a file that loads
    Missing,     // no file yet
    Invalid,     // read whole and does not load (or a link that can never be opened): a change
                 // replaces it, once it is kept aside
    Unreadable,  // could not be read just now (descriptors used up, an I/O error, no permission,
                 // a folder in its place): it may be good, so nothing is written over it
};

// A load with what it found: the settings are the defaults unless the file loaded.
struct SettingsLoad {
    ShellSettings settings;
    SettingsFileState state = SettingsFileState::Missing;
    std::string error;  // the system's error text when Unreadable
};

// Loads the file and says what it found.
SettingsLoad read_settings(const Paths& paths);

// Loads the file; never fails (defaults for a missing or invalid file).
ShellSettings load_settings(const Paths& paths);

// Whether a change may be built on this load and saved. A load that could not read the file
// gave the defaults, and the defaults plus one change written over a file that may be good would
// lose the rest of it, the registration above all. The refusal is the system's error text of the
// read, and the log says so.
Status may_change(const Paths& paths, Clock& clock, const SettingsLoad& loaded);

// The settings for a load-change-save: the load, or may_change's refusal.
Result<ShellSettings> load_settings_to_change(const Paths& paths, Clock& clock);

// Saves the whole file atomically, readable by its owner only; the error is the file-system
// error text. The file in place is read first, and decides: one that cannot be read just now is
// never replaced (may_change); one that was read and does not load is renamed to
// "cau-hinh.json.hong-<epoch seconds>" (and the log says so), never overwritten, and only once
// the new text is whole on disk. A failed save leaves the file as it found it. `rename` is the
// no-replace rename used for that, for tests.
Status save_settings(const Paths& paths, Clock& clock, const ShellSettings& s,
                     NoReplaceRename rename = system_noreplace_rename);
// The same with the system's clock.
Status save_settings(const Paths& paths, const ShellSettings& s);

}  // namespace vo
