#include "core/downloads.h"

#include "core/app.h"
#include "core/text.h"
#include "platform/target.h"

namespace vo {

std::string download_file_name(std::string_view suggested) {
    size_t slash = suggested.find_last_of('/');
    std::string_view last = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
    if (last.empty()) return kDefaultDownloadName;
    return to_valid_utf8(last);
}

std::string numbered_name(std::string_view name, unsigned long n) {
    std::string number = " (" + std::to_string(n) + ")";
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..") return std::string(name) + number;
    return std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
}

fs::path free_download_path(const fs::path& folder, const std::string& name,
                            const std::function<bool(const fs::path&)>& taken) {
    fs::path candidate = folder / name;
    for (unsigned long n = 1; taken(candidate); ++n) candidate = folder / numbered_name(name, n);
    return candidate;
}

bool download_succeeded(bool failed_signal, std::optional<uint64_t> declared_length, uint64_t received) {
    if (failed_signal) return false;
    return !declared_length || received >= *declared_length;
}

fs::path download_folder(const App& app) {
    if (auto dir = app.target.downloads_dir(app.env)) {
        std::error_code ec;
        fs::create_directories(*dir, ec);
        if (fs::is_directory(*dir, ec)) return *dir;
    }
    return app.paths.data_dir();
}

}  // namespace vo
