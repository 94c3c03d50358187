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

namespace vo {
namespace {

using json = nlohmann::json;

bool starts_with_bom(std::string_view t) { return t.size() >= 3 && t.substr(0, 3) == "\xEF\xBB\xBF"; }

// The JSON library keeps the last of two equal keys, while a known key given twice makes the
// file unreadable; a parser callback watches the known keys of the top level and of cua_so.
struct DuplicateWatch {
    std::vector<std::set<std::string>> objects;  // keys seen, per open object
    std::vector<std::string> parent_key;         // key under which each open object sits
    std::string pending_key;
    bool duplicate = false;

    static bool is_known(int depth, const std::string& key) {
        static const std::set<std::string> top{"nut", "token", "trung_tam", "ten_mien_du_phong",
                                               "khay", "giu_thuc", "thong_bao", "cua_so"};
        static const std::set<std::string> geometry{"x", "y", "rong", "cao", "phong_to"};
        return (depth == 1 ? top : geometry).count(key) > 0;
    }

    bool watched(size_t depth) const {
        return depth == 1 || (depth == 2 && parent_key.size() == 2 && parent_key[1] == "cua_so");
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

std::optional<WindowGeometry> parse_geometry(const json& o) {
    if (!o.is_object()) return std::nullopt;
    WindowGeometry g;
    auto need = [&](const char* key) -> const json* {
        auto it = o.find(key);
        return it == o.end() ? nullptr : &*it;
    };
    const json *x = need("x"), *y = need("y"), *w = need("rong"), *h = need("cao");
    if (!x || !y || !w || !h) return std::nullopt;
    auto xi = integer_in_range<int32_t>(*x);
    auto yi = integer_in_range<int32_t>(*y);
    auto wi = integer_in_range<uint32_t>(*w);
    auto hi = integer_in_range<uint32_t>(*h);
    if (!xi || !yi || !wi || !hi) return std::nullopt;
    g.x = *xi;
    g.y = *yi;
    g.rong = *wi;
    g.cao = *hi;
    if (const json* p = need("phong_to")) {
        if (!p->is_boolean()) return std::nullopt;
        g.phong_to = p->get<bool>();
    }
    return g;
}

std::string quoted(const std::string& s) { return json(s).dump(); }

// What a read of the settings file found.
struct FileRead {
    bool missing = false;               // no file at all
    std::optional<ShellSettings> value;  // the settings, when the file exists and loads
};

FileRead read_settings_file(const fs::path& p) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileRead{errno == ENOENT, std::nullopt};
    std::optional<std::string> text = read_to_end(fd);
    ::close(fd);
    if (!text) return {};
    return FileRead{false, parse_settings(*text)};
}

// A file that exists but does not load still holds what the user had, the registration above
// all; the defaults written over it would lose that for good. It is kept under a name of its
// own before the save. Saving is refused when it cannot be kept.
// A folder in the file's place is left alone: the save cannot replace it, so nothing is lost.
Status set_aside_unreadable(const Paths& paths, Clock& clock, const fs::path& file) {
    FileRead found = read_settings_file(file);
    if (found.missing || found.value) return {};
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    std::string base = file.filename().string() + ".hong-" + std::to_string(epoch_seconds(clock.now_system()));
    for (int n = 1; n <= 100; ++n) {
        std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        fs::path aside = file.parent_path() / name;
        // Never replaces an earlier copy set aside in the same second.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            log_line(paths, clock, "cau-hinh.json khong doc duoc - giu lai thanh " + name);
            return {};
        }
        if (errno == ENOENT) return {};  // gone meanwhile: nothing left to lose
        if (errno != EEXIST) return err(os_error_text(errno));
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
    auto nut = root.find("nut");
    auto token = root.find("token");
    if (nut == root.end() || !nut->is_string() || token == root.end() || !token->is_string()) return std::nullopt;
    s.nut = nut->get<std::string>();
    s.token = token->get<std::string>();

    if (auto it = root.find("trung_tam"); it != root.end()) {
        if (!it->is_string()) return std::nullopt;
        s.trung_tam = it->get<std::string>();
    }
    if (auto it = root.find("ten_mien_du_phong"); it != root.end()) {
        if (!it->is_array()) return std::nullopt;
        for (const auto& e : *it) {
            if (!e.is_string()) return std::nullopt;
            s.ten_mien_du_phong.push_back(e.get<std::string>());
        }
    }
    for (auto [key, slot] : {std::pair{"khay", &ShellSettings::khay}, std::pair{"giu_thuc", &ShellSettings::giu_thuc},
                             std::pair{"thong_bao", &ShellSettings::thong_bao}}) {
        auto it = root.find(key);
        if (it == root.end()) continue;
        if (!it->is_boolean()) return std::nullopt;
        s.*slot = it->get<bool>();
    }
    if (auto it = root.find("cua_so"); it != root.end() && !it->is_null()) {
        auto g = parse_geometry(*it);
        if (!g) return std::nullopt;
        s.cua_so = *g;
    }
    return s;
}

std::string format_settings(const ShellSettings& s) {
    std::string out = "{\n";
    out += "  \"nut\": " + quoted(s.nut) + ",\n";
    out += "  \"token\": " + quoted(s.token) + ",\n";
    out += "  \"trung_tam\": " + quoted(s.trung_tam) + ",\n";
    if (s.ten_mien_du_phong.empty()) {
        out += "  \"ten_mien_du_phong\": [],\n";
    } else {
        out += "  \"ten_mien_du_phong\": [\n";
        for (size_t i = 0; i < s.ten_mien_du_phong.size(); ++i)
            out += "    " + quoted(s.ten_mien_du_phong[i]) + (i + 1 < s.ten_mien_du_phong.size() ? ",\n" : "\n");
        out += "  ],\n";
    }
    auto b = [](bool v) { return std::string(v ? "true" : "false"); };
    out += "  \"khay\": " + b(s.khay) + ",\n";
    out += "  \"giu_thuc\": " + b(s.giu_thuc) + ",\n";
    out += "  \"thong_bao\": " + b(s.thong_bao) + ",\n";
    if (!s.cua_so) {
        out += "  \"cua_so\": null\n";
    } else {
        const auto& g = *s.cua_so;
        out += "  \"cua_so\": {\n";
        out += "    \"x\": " + std::to_string(g.x) + ",\n";
        out += "    \"y\": " + std::to_string(g.y) + ",\n";
        out += "    \"rong\": " + std::to_string(g.rong) + ",\n";
        out += "    \"cao\": " + std::to_string(g.cao) + ",\n";
        out += "    \"phong_to\": " + b(g.phong_to) + "\n";
        out += "  }\n";
    }
    out += "}";
    return out;
}

std::string compact_settings(const ShellSettings& s) {
    nlohmann::ordered_json j;
    j["nut"] = s.nut;
    j["token"] = s.token;
    j["trung_tam"] = s.trung_tam;
    j["ten_mien_du_phong"] = s.ten_mien_du_phong;
    j["khay"] = s.khay;
    j["giu_thuc"] = s.giu_thuc;
    j["thong_bao"] = s.thong_bao;
    if (s.cua_so) {
        nlohmann::ordered_json g;
        g["x"] = s.cua_so->x;
        g["y"] = s.cua_so->y;
        g["rong"] = s.cua_so->rong;
        g["cao"] = s.cua_so->cao;
        g["phong_to"] = s.cua_so->phong_to;
        j["cua_so"] = g;
    } else {
        j["cua_so"] = nullptr;
    }
    return j.dump();
}

ShellSettings load_settings(const Paths& paths) {
    return read_settings_file(paths.data_dir() / kSettingsFile).value.value_or(ShellSettings{});
}

Status save_settings(const Paths& paths, Clock& clock, const ShellSettings& s) {
    fs::path file = paths.data_dir() / kSettingsFile;
    if (auto kept = set_aside_unreadable(paths, clock, file); !kept) return kept;
    // Replaced through a temporary file, so a reader on another thread, or a crash half-way,
    // sees the old file or the new one and never a torn one. It holds the machine's token:
    // readable by its owner only.
    if (int e = replace_file(file, format_settings(s), 0600)) return err(os_error_text(e));
    return {};
}

Status save_settings(const Paths& paths, const ShellSettings& s) {
    SystemClock clock;
    return save_settings(paths, clock, s);
}

}  // namespace vo
