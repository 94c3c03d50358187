#include "core/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "core/clock.h"
#include "core/fd_read.h"
#include "core/file_write.h"
#include "core/os_error.h"
#include "core/paths.h"
#include "core/shell_log.h"
#include "core/unique_fd.h"

namespace vo {
namespace {

using json = nlohmann::json;

bool starts_with_bom(std::string_view t) { return t.size() >= 3 && t.substr(0, 3) == "\xEF\xBB\xBF"; }

// The key under which the saved placement sits: the one field that holds a WindowGeometry.
constexpr const char* geometry_key() {
    for (const auto& f : kSettingsFields)
        if (std::holds_alternative<std::optional<WindowGeometry> ShellSettings::*>(f.member)) return f.key;
    return "";
}

template <class Fields>
bool has_key(const Fields& fields, const std::string& key) {
    for (const auto& f : fields)
        if (key == f.key) return true;
    return false;
}

// The JSON library keeps the last of two equal keys, while a known key given twice makes the
// file unreadable; a parser callback watches the known keys of the top level and of the
// saved placement.
struct DuplicateWatch {
    std::vector<std::set<std::string>> objects;  // keys seen, per open object
    std::vector<std::string> parent_key;         // key under which each open object sits
    std::string pending_key;
    bool duplicate = false;

    static bool is_known(int depth, const std::string& key) {
        return depth == 1 ? has_key(kSettingsFields, key) : has_key(kGeometryFields, key);
    }

    bool watched(size_t depth) const {
        return depth == 1 || (depth == 2 && parent_key.size() == 2 && parent_key[1] == geometry_key());
    }

    bool operator()(int depth, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                objects.emplace_back();
                parent_key.push_back(depth == 0 ? "" : pending_key);
                break;
            case json::parse_event_t::object_end:
                if (!objects.empty()) objects.pop_back();
                if (!parent_key.empty()) parent_key.pop_back();
                break;
            case json::parse_event_t::key: {
                pending_key = parsed.get<std::string>();
                if (watched(static_cast<size_t>(depth)) && is_known(depth, pending_key) && !objects.empty() &&
                    !objects.back().insert(pending_key).second)
                    duplicate = true;
                break;
            }
            default:
                break;
        }
        return true;
    }
};

template <class T>
std::optional<T> integer_in_range(const json& v) {
    if (v.is_number_unsigned()) {
        auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
        return static_cast<T>(u);
    }
    if (v.is_number_integer()) {
        auto i = v.get<int64_t>();
        if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
            (i > 0 && static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
            return std::nullopt;
        return static_cast<T>(i);
    }
    return std::nullopt;
}

// Reads one value into its slot; false when the value has the wrong type or range.
bool read_value(const json& v, int32_t& out) {
    auto i = integer_in_range<int32_t>(v);
    if (i) out = *i;
    return i.has_value();
}

bool read_value(const json& v, uint32_t& out) {
    auto i = integer_in_range<uint32_t>(v);
    if (i) out = *i;
    return i.has_value();
}

bool read_value(const json& v, bool& out) {
    if (!v.is_boolean()) return false;
    out = v.get<bool>();
    return true;
}

bool read_value(const json& v, std::string& out) {
    if (!v.is_string()) return false;
    out = v.get<std::string>();
    return true;
}

bool read_value(const json& v, std::vector<std::string>& out) {
    if (!v.is_array()) return false;
    for (const auto& e : v) {
        if (!e.is_string()) return false;
        out.push_back(e.get<std::string>());
    }
    return true;
}

// Fills a record from an object through its field table; false when a required key is missing
// or any known value does not fit its member. Unknown keys are skipped.
template <class Record, class Fields>
bool read_record(const json& o, const Fields& fields, Record& into);

bool read_value(const json& v, std::optional<WindowGeometry>& out) {
    if (v.is_null()) return true;
    WindowGeometry g;
    if (!v.is_object() || !read_record(v, kGeometryFields, g)) return false;
    out = g;
    return true;
}

template <class Record, class Fields>
bool read_record(const json& o, const Fields& fields, Record& into) {
    for (const auto& f : fields) {
        auto it = o.find(f.key);
        if (it == o.end()) {
            if (f.required) return false;
            continue;
        }
        if (!std::visit([&](auto member) { return read_value(*it, into.*member); }, f.member)) return false;
    }
    return true;
}

nlohmann::ordered_json value_json(const std::optional<WindowGeometry>& g);

template <class T>
nlohmann::ordered_json value_json(const T& v) {
    return v;
}

template <class Record, class Fields>
nlohmann::ordered_json record_json(const Record& r, const Fields& fields) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& f : fields) std::visit([&](auto member) { out[f.key] = value_json(r.*member); }, f.member);
    return out;
}

nlohmann::ordered_json value_json(const std::optional<WindowGeometry>& g) {
    return g ? record_json(*g, kGeometryFields) : nlohmann::ordered_json(nullptr);
}

SettingsLoad unreadable(int errnum) { return {ShellSettings{}, SettingsFileState::Unreadable, os_error_text(errnum)}; }

// Reads and sorts what is in the file's place. Only a file read to its end can be called
// invalid: a read that failed says nothing about the content.
SettingsLoad read_settings_file(const fs::path& p) {
    UniqueFd fd{::open(p.c_str(), O_RDONLY | O_CLOEXEC)};
    if (!fd) {
        if (errno == ENOENT) return {};
        // A link that leads back to itself, or through too many, never opens: no content is
        // behind it, and the link itself is what gets kept aside.
        if (errno == ELOOP) return {ShellSettings{}, SettingsFileState::Invalid, {}};
        return unreadable(errno);
    }
    auto text = read_to_end(fd.get());
    if (!text) return {ShellSettings{}, SettingsFileState::Unreadable, text.error()};
    auto parsed = parse_settings(*text);
    if (!parsed) return {ShellSettings{}, SettingsFileState::Invalid, {}};
    return {std::move(*parsed), SettingsFileState::Loaded, {}};
}

// A file that was read and does not load still holds what the user had, the registration
// above all; the defaults written over it would lose that for good. It is kept under a name of
// its own, never one an earlier copy holds. The name it got, or nothing when the file went
// meanwhile.
Result<std::optional<fs::path>> set_aside_invalid(const Paths& paths, Clock& clock, const fs::path& file,
                                                  NoReplaceRename rename) {
    std::string base = file.filename().string() + ".hong-" + std::to_string(epoch_seconds(clock.now_system()));
    for (int n = 1; n <= 100; ++n) {
        std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        fs::path aside = file.parent_path() / name;
        int e = move_without_replacing(file, aside, rename);
        if (e == 0) {
            log_line(paths, clock, "cau-hinh.json khong doc duoc - giu lai thanh " + name);
            return std::optional<fs::path>(aside);
        }
        if (e == ENOENT) return std::optional<fs::path>();  // gone meanwhile: nothing left to lose
        if (e != EEXIST) return err(os_error_text(e));
    }
    return err(os_error_text(EEXIST));
}

}  // namespace

std::optional<ShellSettings> parse_settings(std::string_view text) {
    // The JSON reader skips a byte-order mark on its own; the file rules do not allow one.
    if (starts_with_bom(text)) return std::nullopt;
    DuplicateWatch watch;
    json root = json::parse(text.begin(), text.end(), std::ref(watch), /*allow_exceptions=*/false);
    if (root.is_discarded() || watch.duplicate || !root.is_object()) return std::nullopt;
    ShellSettings s;
    if (!read_record(root, kSettingsFields, s)) return std::nullopt;
    return s;
}

// The indented form is the JSON library's own with two spaces: an empty list stays "[]" and
// nothing follows the closing brace.
std::string format_settings(const ShellSettings& s) { return record_json(s, kSettingsFields).dump(2); }

std::string compact_settings(const ShellSettings& s) { return record_json(s, kSettingsFields).dump(); }

SettingsLoad read_settings(const Paths& paths) { return read_settings_file(paths.data_dir() / kSettingsFile); }

ShellSettings load_settings(const Paths& paths) { return read_settings(paths).settings; }

Status may_change(const Paths& paths, Clock& clock, const SettingsLoad& loaded) {
    if (loaded.state != SettingsFileState::Unreadable) return {};
    log_line(paths, clock, "cau-hinh.json tam thoi khong doc duoc (" + loaded.error + ") - khong luu thay doi");
    return err(loaded.error);
}

Result<ShellSettings> load_settings_to_change(const Paths& paths, Clock& clock) {
    SettingsLoad loaded = read_settings(paths);
    if (auto ok = may_change(paths, clock, loaded); !ok) return err(ok.error());
    return std::move(loaded.settings);
}

Status save_settings(const Paths& paths, Clock& clock, const ShellSettings& s, NoReplaceRename rename) {
    fs::path file = paths.data_dir() / kSettingsFile;
    // What stands in the file's place now decides what this save may do with it.
    SettingsLoad found = read_settings_file(file);
    if (auto ok = may_change(paths, clock, found); !ok) return ok;
    // Through a temporary file, so a reader on another thread, or a crash half-way, sees the old
    // file or the new one and never a torn one. The new text is whole on disk before the old
    // name changes at all: when descriptors or space run out, the save fails with nothing
    // moved. It holds the machine's token: readable by its owner only.
    StagedFile staged(file, format_settings(s), 0600);
    if (staged.error()) return err(os_error_text(staged.error()));
    std::optional<fs::path> aside;
    if (found.state == SettingsFileState::Invalid) {
        auto kept = set_aside_invalid(paths, clock, file, rename);
        if (!kept) return err(kept.error());
        aside = *kept;
    }
    if (int e = staged.commit()) {
        // The file kept aside goes back to its name, so the failed save leaves what it found.
        if (aside) (void)move_without_replacing(*aside, file, rename);
        return err(os_error_text(e));
    }
    return {};
}

Status save_settings(const Paths& paths, const ShellSettings& s) {
    SystemClock clock;
    return save_settings(paths, clock, s);
}

}  // namespace vo
