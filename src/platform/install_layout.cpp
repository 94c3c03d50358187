/*
 * Finds where an installed shell lives and which installed desktop entry handles a mime type, from
 * paths and file text alone. install_prefix accepts only the P/lib/<name>/<name> shape whose
 * P/bin/<name> is the same file, and stable_launch_path falls back to the executable itself
 * otherwise. installed_desktop_entry searches the prefix's own applications folder first, then the
 * folders from system_applications_dirs, and returns the first entry whose MimeType line lists the
 * type.
 */
#include "platform/install_layout.h"

#include <vector>

#include "core/fd_read.h"

namespace vo {
namespace {

// Whether a desktop entry's MimeType line lists mime_type. A file of that name that declares
// something else is not the scheme's entry.
bool declares(const std::string& text, const std::string& mime_type) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        // Only a line that starts exactly with the key counts; indented or localized variants are
        // skipped.
        if (line.substr(0, 9) != "MimeType=") continue;
        line.remove_prefix(9);
        while (!line.empty()) {
            size_t semi = line.find(';');
            std::string_view item = line.substr(0, semi);
            while (!item.empty() && (item.back() == '\r' || item.back() == ' ')) item.remove_suffix(1);
            if (item == mime_type) return true;
            if (semi == std::string_view::npos) break;
            line.remove_prefix(semi + 1);
        }
    }
    return false;
}

}  // namespace

std::optional<fs::path> install_prefix(const fs::path& exe) {
    if (!exe.is_absolute()) return std::nullopt;
    const fs::path bundle = exe.parent_path();
    const fs::path lib = bundle.parent_path();
    // Example: /usr/lib/morvessin/morvessin passes both name checks, and its prefix is /usr.
    if (bundle.filename() != exe.filename() || lib.filename() != "lib") return std::nullopt;
    const fs::path prefix = lib.parent_path();
    std::error_code ec;
    // equivalent compares the files themselves, so a link at P/bin counts; a missing bin file sets
    // ec and yields nothing.
    if (!fs::equivalent(prefix / "bin" / exe.filename(), exe, ec) || ec) return std::nullopt;
    return prefix;
}

fs::path stable_launch_path(const fs::path& exe) {
    if (auto prefix = install_prefix(exe)) return *prefix / "bin" / exe.filename();
    return exe;
}

std::vector<fs::path> system_applications_dirs(const Env& env) {
    std::string dirs = env.get("XDG_DATA_DIRS").value_or("");
    if (dirs.empty()) dirs = "/usr/local/share/:/usr/share/";
    std::vector<fs::path> out;
    size_t start = 0;
    // The <= visits a trailing empty field too; empty and relative fields fail is_absolute and are
    // dropped.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        fs::path dir(dirs.substr(start, end - start));
        if (dir.is_absolute()) out.push_back(dir / "applications");
        start = end + 1;
    }
    return out;
}

std::optional<fs::path> installed_desktop_entry(const std::optional<fs::path>& prefix, const Env& env,
                                                const std::string& desktop_id, const std::string& mime_type) {
    std::vector<fs::path> dirs;
    if (prefix) dirs.push_back(*prefix / "share/applications");
    for (auto& d : system_applications_dirs(env)) dirs.push_back(std::move(d));
    for (const auto& dir : dirs) {
        fs::path entry = dir / desktop_id;
        if (auto text = read_file(entry); text && declares(*text, mime_type)) return entry;
    }
    return std::nullopt;
}

}  // namespace vo
