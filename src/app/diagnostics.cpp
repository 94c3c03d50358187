#include "app/diagnostics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "app/app.h"
#include "core/fd_read.h"
#include "core/file_write.h"
#include "core/os_error.h"
#include "core/settings.h"
#include "core/target.h"
#include "core/text.h"
#include "runner/runner_link.h"

namespace vo {
namespace {

// The whole file, or empty when it is missing, unreadable or not UTF-8.
std::string read_log(const fs::path& p) {
    auto text = read_file(p);
    if (!text || !is_valid_utf8(*text)) return {};
    return std::move(*text);
}

// "2026-12-13 16:59:19 UTC".
std::string utc_text(time_t seconds) {
    struct tm parts {};
    char out[32] = "";
    if (!::gmtime_r(&seconds, &parts) || ::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) return "?";
    return out;
}

}  // namespace

std::string kept_settings_listing(const fs::path& data_dir) {
    const std::string prefix = std::string(kSettingsFile) + ".hong-";
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(data_dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& name : names) {
        // The entry itself, a link included: its content is never read.
        struct stat st {};
        if (::lstat((data_dir / name).c_str(), &st) != 0) continue;
        if (!out.empty()) out += '\n';
        out += name + " " + std::to_string(st.st_size) + " byte " + utc_text(st.st_mtime);
    }
    return out;
}

std::string log_tail(std::string_view text, size_t keep) {
    std::vector<std::string_view> lines = split_lines(text);
    size_t first = lines.size() > keep ? lines.size() - keep : 0;
    std::string out;
    for (size_t i = first; i < lines.size(); ++i) {
        if (i > first) out += '\n';
        out += lines[i];
    }
    return out;
}

std::string runner_answer_text(std::optional<uint64_t> answer) {
    if (!answer) return "None";
    return "Some(" + std::to_string(*answer) + ")";
}

std::string masked_settings_text(const ShellSettings& settings) {
    ShellSettings s = settings;
    if (!s.token.empty()) s.token = "(an)";
    try {
        return compact_settings(s);
    } catch (...) {
        return {};
    }
}

std::string diagnostics_text(App& app, std::optional<uint64_t> runner_answer) {
    fs::path data_dir = app.paths.data_dir();
    std::string text = "Morvessin - goi chan doan\nvo: " + app.config.identity.version +
                       "\nhe: " + app.target.os_name() + " " + app.target.arch_name() +
                       "\n\nthu muc: " + display_path(data_dir) +
                       "\nmay chay tra loi: " + runner_answer_text(runner_answer) +
                       "\ncau hinh: " + masked_settings_text(load_settings(app.paths)) + "\n";
    for (const auto& log : kDiagnosticsLogs)
        text += std::string("\n===== ") + log.file + " =====\n" +
                log_tail(read_log(data_dir / "logs" / log.file), log.lines) + "\n";
    // Only where there are any, so that the usual package keeps its usual shape.
    if (std::string kept = kept_settings_listing(data_dir); !kept.empty())
        text += std::string("\n===== ") + kKeptSettingsSection + " =====\n" + kept + "\n";
    return text;
}

std::string diagnostics_file_name(long long epoch_seconds) {
    return "morvessin-chan-doan-" + std::to_string(epoch_seconds) + ".txt";
}

Result<fs::path> write_diagnostics(App& app, const std::string& text) {
    auto downloads = app.target.downloads_dir(app.env);
    fs::path folder = downloads ? *downloads : app.paths.data_dir();
    fs::path file = folder / diagnostics_file_name(epoch_seconds(app.clock.now_system()));
    // Written beside and renamed into place: a link planted under the name in a shared folder is
    // replaced, never written through, and the settings in the header stay the user's alone.
    if (int e = replace_file(file, text, 0600)) return err(os_error_text(e));
    return file;
}

Result<std::string> export_diagnostics(App& app) {
    // The probe comes first, as it refreshes the open-profile count the header then reflects.
    auto answer = app.runner.alive();
    auto written = write_diagnostics(app, diagnostics_text(app, answer));
    if (!written) return err(written.error());
    return display_path(*written);
}

CommandReply cmd_export_diagnostics(App& app, const nlohmann::json&) {
    auto path = export_diagnostics(app);
    if (!path) return CommandReply::fail(path.error());
    return CommandReply::ok(*path);
}

}  // namespace vo
