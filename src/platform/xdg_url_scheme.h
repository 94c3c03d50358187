#pragma once
// The desktop's side of the product's URL scheme on a freedesktop desktop: an application entry
// that declares the scheme and starts this executable with the address, made the scheme's
// default handler with xdg-mime. The shell handles no address itself: a launch with one is an
// ordinary start, or a second launch that brings the window back. No GTK here: plain files and
// a child process.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/env.h"
#include "core/result.h"

namespace vo {

namespace fs = std::filesystem;
class Clock;
class Desktop;
class Target;
struct Identity;

// How long one xdg-mime call may take before it is killed.
inline constexpr std::chrono::seconds kUrlHandlerToolLimit{10};

class XdgUrlScheme {
public:
    // dir: the applications folder (nothing when it cannot be named); file_stem: the entry's name
    // without ".desktop"; name: the application's display name; exe: the executable to start;
    // scheme: the URL scheme without ":"; icon: the icon file the entry shows (by default the
    // bundle's, beside exe).
    XdgUrlScheme(std::optional<fs::path> dir, std::string file_stem, std::string name, fs::path exe,
                 std::string scheme, std::optional<fs::path> icon = std::nullopt);

    // The entry's full path, when the folder can be named.
    std::optional<fs::path> entry_path() const;
    // The entry's desktop-file id ("io.morvessin.app.desktop"), as xdg-mime names handlers.
    std::string desktop_id() const;
    // The scheme's MIME type ("x-scheme-handler/morvessin").
    std::string mime_type() const;
    // The entry's text.
    std::string entry_text() const;
    // The same entry starting exec instead (its icon unchanged).
    XdgUrlScheme with_exec(fs::path exec) const;
    // Writes the entry atomically unless the file already holds exactly this text, so that a
    // start does not touch it needlessly; true when it wrote.
    Result<bool> write_entry() const;

private:
    std::optional<fs::path> dir_;
    std::string file_stem_;
    std::string name_;
    fs::path exe_;
    std::string scheme_;
    fs::path icon_;
};

// Writes the entry, then makes it the scheme's default handler with tool (xdg-mime) unless the
// tool already names it; each call of the tool is bounded by limit.
Status register_url_scheme(const XdgUrlScheme& entry, const fs::path& tool, Clock& clock,
                           std::chrono::nanoseconds limit = kUrlHandlerToolLimit);

// Makes desktop_id the default handler of mime_type with tool (xdg-mime) unless the tool
// already names it; each call of the tool is bounded by limit.
Status set_default_url_handler(const std::string& desktop_id, const std::string& mime_type, const fs::path& tool,
                               Clock& clock, std::chrono::nanoseconds limit = kUrlHandlerToolLimit);

// What a start does for the scheme: write a per-user entry starting exec (then make it the
// default), or only make the installed entry the default.
struct UrlSchemePlan {
    bool write_entry = true;
    fs::path exec;                      // what the written entry starts
    std::optional<fs::path> installed;  // the installed entry that already declares the scheme
};

// The plan for a shell whose executable's real path is exe: an installed entry for the scheme
// (in the running install's own share/applications or the system's folders) is left to speak
// for the shell, so no per-user copy shadows it with another path; otherwise the entry starts
// the stable path of the install, or exe for a bundle that is not installed.
UrlSchemePlan plan_url_scheme(const fs::path& exe, const Env& env, const std::string& desktop_id,
                              const std::string& mime_type);

// Starts the registration for this shell (exe: its executable) on a worker thread of its own,
// which shell starts, where a slow or missing xdg-mime delays nothing; its failures are
// ignored. Nothing where the target declares the scheme in the bundle.
void start_url_scheme_registration(const Target& target, const Env& env, const Identity& identity, Desktop& desktop,
                                   Clock& clock, const fs::path& exe);

}  // namespace vo
