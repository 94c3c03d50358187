#pragma once
// The diagnostics package: one plain-text file support can ask a user for. A header about the
// shell, its data directory, the runner and the settings (token hidden), then the tails of the
// shell's and the runner's logs, and the settings files that were kept aside.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "core/result.h"

namespace vo {

namespace fs = std::filesystem;
struct App;
struct ShellSettings;

// One log that goes into the package, with the number of last lines kept.
struct LogSection {
    const char* file;
    size_t lines;
};
inline constexpr LogSection kDiagnosticsLogs[] = {
    {"vo.log", 300},
    {"may-chay-vo.log", 400},
    {"vx-profiler.log", 600},
};

// The last `keep` lines of a text, joined with "\n". Lines end at "\n" or "\r\n"; a last line
// without an ending counts, and a final ending starts no empty line.
std::string log_tail(std::string_view text, size_t keep);

// The runner's answer as the header writes it: "None", or "Some(n)".
std::string runner_answer_text(std::optional<uint64_t> answer);

// The settings as one line of JSON with a stored token replaced by "(an)"; empty when they
// cannot be written.
std::string masked_settings_text(const ShellSettings& settings);

// The section after the logs: the settings files kept aside because they did not load.
inline constexpr const char* kKeptSettingsSection = "cau-hinh.json giu lai";

// One line per settings file kept aside in the data directory ("cau-hinh.json.hong-*"), in name
// order: "<name> <size> byte <modified, UTC>". Never their content: it holds the token.
std::string kept_settings_listing(const fs::path& data_dir);

// The whole package text: header, then one section per log read from the log folder, then a
// section listing the kept settings files when there are any.
std::string diagnostics_text(App& app, std::optional<uint64_t> runner_answer);

// "morvessin-chan-doan-{epoch seconds}.txt".
std::string diagnostics_file_name(long long epoch_seconds);

// Writes the package: asks the runner whether it answers, gathers the text and writes it; the
// file's path as text, or the system's error text.
Result<std::string> export_diagnostics(App& app);

// xuat_chan_doan: the path of the written package, or the system's error text.
CommandReply cmd_export_diagnostics(App& app, const nlohmann::json& args);

// Writes the text to a file named after the current time in the downloads folder (the data
// directory when the desktop names none), without creating the folder; the path written, or
// the system's error text.
Result<fs::path> write_diagnostics(App& app, const std::string& text);

}  // namespace vo
