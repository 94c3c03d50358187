/*
 * Scans the text line by line and keeps the last line that matches fully: blanks, the key, blanks,
 * '=', blanks, a quote, then "$HOME" followed by '/' or the quote, or an absolute path. A line
 * failing any step is skipped and leaves an earlier match in place.
 */
#include "platform/xdg_user_dirs.h"

#include <string>

namespace vo {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<std::filesystem::path> xdg_user_dir(std::string_view text, std::string_view key,
                                                  const std::filesystem::path& home) {
    std::optional<std::filesystem::path> found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;

        size_t i = 0;
        while (i < line.size() && blank(line[i])) ++i;
        if (line.substr(i, key.size()) != key) continue;
        i += key.size();
        while (i < line.size() && blank(line[i])) ++i;
        if (i >= line.size() || line[i] != '=') continue;
        ++i;
        while (i < line.size() && blank(line[i])) ++i;
        if (i >= line.size() || line[i] != '"') continue;
        ++i;
        bool under_home = false;
        // Six characters are compared so that "$HOMEX" is refused; i then skips only the five
        // letters, leaving the '/' or quote for the loop below.
        if (line.substr(i, 6) == "$HOME/" || line.substr(i, 6) == "$HOME\"") {
            under_home = true;
            i += 5;
        } else if (i >= line.size() || line[i] != '/') {
            continue;
        }
        std::string value;
        bool closed = false;
        for (; i < line.size(); ++i) {
            char c = line[i];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c == '\\' && i + 1 < line.size()) c = line[++i];
            value += c;
        }
        if (!closed) continue;
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        if (under_home) {
            std::string rest = value;
            while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
            // For example, "$HOME/Downloads" gives home/Downloads, while "$HOME" or "$HOME/"
            // leaves nothing after the slashes and gives home itself.
            found = rest.empty() ? home : home / rest;
        } else {
            found = std::filesystem::path(value);
        }
    }
    return found;
}

}  // namespace vo
