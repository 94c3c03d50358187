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

#include "core/result.h"

namespace vo {

namespace fs = std::filesystem;
struct App;
class Clock;

// How long one xdg-mime call may take before it is killed.
inline constexpr std::chrono::seconds kUrlHandlerToolLimit{10};

class XdgUrlScheme {
public:
    // dir: the applications folder (nothing when it cannot be named); file_stem: the entry's name
    // without ".desktop"; name: the application's display name; exe: the executable to start;
    // scheme: the URL scheme without ":".
    XdgUrlScheme(std::optional<fs::path> dir, std::string file_stem, std::string name, fs::path exe,
                 std::string scheme);

    // The entry's full path, when the folder can be named.
    std::optional<fs::path> entry_path() const;
    // The entry's desktop-file id ("io.morvessin.app.desktop"), as xdg-mime names handlers.
    std::string desktop_id() const;
    // The scheme's MIME type ("x-scheme-handler/morvessin").
    std::string mime_type() const;
    // The entry's text.
    std::string entry_text() const;
    // Writes the entry atomically unless the file already holds exactly this text, so that a
    // start does not touch it needlessly; true when it wrote.
    Result<bool> write_entry() const;

private:
    std::optional<fs::path> dir_;
    std::string file_stem_;
    std::string name_;
    fs::path exe_;
    std::string scheme_;
};

// Writes the entry, then makes it the scheme's default handler with tool (xdg-mime) unless the
// tool already names it; each call of the tool is bounded by limit.
Status register_url_scheme(const XdgUrlScheme& entry, const fs::path& tool, Clock& clock,
                           std::chrono::nanoseconds limit = kUrlHandlerToolLimit);

// Starts the registration for this shell (exe: its executable) on a worker thread of its own,
// where a slow or missing xdg-mime delays nothing; its failures are ignored. Nothing where the
// target declares the scheme in the bundle.
void start_url_scheme_registration(App& app, const fs::path& exe);

}  // namespace vo
