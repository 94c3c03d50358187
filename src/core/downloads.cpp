#include "core/downloads.h"

#include <unistd.h>

#include <climits>

#include "core/env.h"
#include "core/paths.h"
#include "core/target.h"
#include "core/text.h"

namespace vo {

std::string download_file_name(std::string_view suggested) {
    size_t slash = suggested.find_last_of('/');
    std::string_view last = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
    if (last.empty()) return kDefaultDownloadName;
    return to_valid_utf8(last);
}

namespace {

// Where the extension part of a name starts: its last dot, unless that is the first character
// or the name is ".."; npos when it has none.
size_t extension_at(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..") return std::string_view::npos;
    return dot;
}

// The longest start of valid UTF-8 text that fits in this many bytes, never half a character.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

}  // namespace

std::string numbered_name(std::string_view name, unsigned long n) {
    std::string number = " (" + std::to_string(n) + ")";
    size_t dot = extension_at(name);
    if (dot == std::string_view::npos) return std::string(name) + number;
    return std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
}

std::string fit_file_name(std::string_view name, size_t max_bytes) {
    if (name.size() <= max_bytes) return std::string(name);
    size_t dot = extension_at(name);
    // An "extension" as long as half the limit is no extension: the name is simply cut.
    if (dot == std::string_view::npos || name.size() - dot > max_bytes / 2)
        return std::string(utf8_prefix(name, max_bytes));
    std::string_view extension = name.substr(dot);
    return std::string(utf8_prefix(name.substr(0, dot), max_bytes - extension.size())) + std::string(extension);
}

size_t file_name_limit(const fs::path& folder) {
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

fs::path free_download_path(const fs::path& folder, const std::string& name,
                            const std::function<bool(const fs::path&)>& taken) {
    // A name the file system cannot hold fails the download; the number goes on after the
    // name is shortened, so that it is never the part cut off.
    size_t limit = file_name_limit(folder);
    fs::path candidate = folder / fit_file_name(name, limit);
    for (unsigned long n = 1; taken(candidate); ++n) {
        size_t number = (" (" + std::to_string(n) + ")").size();
        candidate = folder / numbered_name(fit_file_name(name, limit > number ? limit - number : 1), n);
    }
    return candidate;
}

bool download_succeeded(bool failed_signal, std::optional<uint64_t> declared_length, uint64_t received) {
    if (failed_signal) return false;
    return !declared_length || received >= *declared_length;
}

fs::path download_folder(const Target& target, const Env& env, const Paths& paths) {
    if (auto dir = target.downloads_dir(env)) {
        std::error_code ec;
        fs::create_directories(*dir, ec);
        if (fs::is_directory(*dir, ec)) return *dir;
    }
    return paths.data_dir();
}

}  // namespace vo
