#pragma once
// Where a download is saved: a name that collides with nothing in the downloads folder.
#include <filesystem>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vo {

namespace fs = std::filesystem;
class Env;
class Paths;
class Target;

// The name used when the web view suggests none.
inline constexpr const char* kDefaultDownloadName = "morvessin-tai-ve";

// The file name for a download: the last component of what the web view suggests, as valid
// UTF-8, or the default name when there is none.
std::string download_file_name(std::string_view suggested);

// "report.pdf" numbered n: "report (n).pdf". The extension is the part from the last dot, unless
// that dot is the first character (".profile") or the name is "..".
std::string numbered_name(std::string_view name, unsigned long n);

// The name cut to at most max_bytes bytes of valid UTF-8, keeping its extension part (as
// numbered_name finds it) unless that is longer than half the limit.
std::string fit_file_name(std::string_view name, size_t max_bytes);

// The longest file name the folder's file system takes, in bytes (NAME_MAX when it cannot say).
size_t file_name_limit(const fs::path& folder);

// The first free path in the folder: the name, then its numbered names from 1, each shortened
// to the folder's name limit. The numbering goes on past 99: an existing file is never
// overwritten.
fs::path free_download_path(const fs::path& folder, const std::string& name,
                            const std::function<bool(const fs::path&)>& taken);

// How a download really ended. The web view's failure signal counts, and so does a body shorter
// than the length the response declared (without a content encoding): the web view reports a
// transfer cut short by the server as a success.
bool download_succeeded(bool failed_signal, std::optional<uint64_t> declared_length, uint64_t received);

// The downloads folder of the target profile, created when missing; the shell data directory
// when it cannot be named or created.
fs::path download_folder(const Target& target, const Env& env, const Paths& paths);

}  // namespace vo
