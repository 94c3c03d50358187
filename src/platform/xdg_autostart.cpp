/*
 * Builds and manages a freedesktop autostart entry: the class names the entry file from its folder
 * and stem, renders the text with Exec arguments quoted by exec_argument and escaped by
 * key_file_value, writes it, removes it, and reads it back to decide whether it is still switched
 * on. The three file operations all fail with the same message when no folder could be named.
 * Quoting is done in two layers: Exec quoting first, then key file escaping of the whole result.
 */
#include "platform/xdg_autostart.h"

#include "core/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/fd_read.h"
#include "core/os_error.h"
#include "core/text.h"
#include "core/unique_fd.h"

namespace vo {
namespace {

// Characters that make an Exec argument need quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`=";

// Strips spaces, tabs and a carriage return left by CRLF line ends; a line of only these becomes
// empty.
std::string trim(std::string s) {
    auto b = s.find_first_not_of(" \t\r");
    auto e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

std::string exec_argument(std::string_view arg) {
    // An empty argument is quoted so that it still counts as one argument.
    bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
    std::string out;
    if (quote) out += '"';
    for (char c : arg) {
        // '%' starts a field code, so it is doubled whether or not the argument is quoted.
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (quote) out += '"';
    // Example: C:\x needs quotes for its backslash, becomes "C:\\x" inside Exec, and then has each
    // backslash doubled again by the key file escape.
    return key_file_value(out);
}

// Only these four characters change; other bytes, non-ASCII ones included, pass through as they
// are.
std::string key_file_value(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

XdgAutostart::XdgAutostart(std::optional<fs::path> dir, std::string file_stem, std::string name, fs::path exe,
                           std::string argument)
    : dir_(std::move(dir)),
      file_stem_(std::move(file_stem)),
      name_(std::move(name)),
      exe_(std::move(exe)),
      argument_(std::move(argument)) {}

std::optional<fs::path> XdgAutostart::entry_path() const {
    if (!dir_) return std::nullopt;
    return *dir_ / (file_stem_ + ".desktop");
}

std::string XdgAutostart::entry_text() const {
    std::string name = key_file_value(to_valid_utf8(name_));
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" + name + "\n"
           "Exec=" + exec_argument(exe_.string()) + " " + exec_argument(argument_) + "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

Status XdgAutostart::enable() const {
    auto path = entry_path();
    if (!path) return err("khong tim thay thu muc tu khoi dong: HOME chua dat");
    std::error_code ec;
    // An existing folder is no error, so enabling again only rewrites the file.
    fs::create_directories(*dir_, ec);
    if (ec) return err("khong tao duoc thu muc " + display_path(*dir_) + ": " + os_error_text(ec));
    // Replaced through a temporary file: the session never reads half an entry.
    if (int e = replace_file(*path, entry_text(), 0644))
        return err("khong ghi duoc " + display_path(*path) + ": " + os_error_text(e));
    return {};
}

Status XdgAutostart::disable() const {
    auto path = entry_path();
    if (!path) return err("khong tim thay thu muc tu khoi dong: HOME chua dat");
    // A missing entry already means disabled, so ENOENT counts as success and a repeated disable
    // passes.
    if (::unlink(path->c_str()) != 0 && errno != ENOENT)
        return err("khong xoa duoc " + display_path(*path) + ": " + os_error_text(errno));
    return {};
}

Result<bool> XdgAutostart::enabled() const {
    auto path = entry_path();
    if (!path) return err("khong tim thay thu muc tu khoi dong: HOME chua dat");
    UniqueFd fd{::open(path->c_str(), O_RDONLY | O_CLOEXEC)};
    if (!fd) {
        // ENOTDIR: part of the folder path is a plain file, so no entry can exist there.
        if (errno == ENOENT || errno == ENOTDIR) return false;
        return err("khong doc duoc " + display_path(*path) + ": " + os_error_text(errno));
    }
    auto text = read_to_end(fd.get());
    if (!text) return err("khong doc duoc " + display_path(*path) + ": " + text.error());
    // The desktop's settings switch an entry off in place rather than delete it.
    bool in_entry = false;
    for (std::string_view raw : split_lines(*text)) {
        std::string line = trim(std::string(raw));
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Only keys in the [Desktop Entry] group count; any other group header switches the
            // reading off until that group comes back.
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        if (!in_entry) continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        // Values must match exactly after trimming, so "True" does not switch the entry off; the
        // first off key found decides.
        if (key == "Hidden" && value == "true") return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
    }
    return true;
}

}  // namespace vo
