#pragma once
// Start at login on a freedesktop desktop: an autostart entry whose Exec line starts this
// executable with the login argument. Enabled means the entry is there and not switched off
// by the desktop's own settings; disabled means the entry is gone. No GTK here: plain files.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/login_item.h"
#include "core/result.h"

namespace vo {

namespace fs = std::filesystem;

class XdgAutostart final : public LoginItem {
public:
    // dir: the autostart folder (nothing when it cannot be named); file_stem: the entry's name
    // without ".desktop"; name: the application's display name; exe: the executable to start;
    // argument: the one argument it is started with.
    XdgAutostart(std::optional<fs::path> dir, std::string file_stem, std::string name, fs::path exe,
                 std::string argument);

    // Writes the entry (replacing an older one) atomically.
    Status enable() const;
    // Removes the entry; an entry that is not there is no error.
    Status disable() const;
    // enable or disable.
    Status set_enabled(bool on) override { return on ? enable() : disable(); }
    // Whether the entry exists and is not hidden or switched off.
    Result<bool> enabled() const override;

    // The entry's full path, when the folder can be named.
    std::optional<fs::path> entry_path() const;
    // The entry's text.
    std::string entry_text() const;

private:
    std::optional<fs::path> dir_;
    std::string file_stem_;
    std::string name_;
    fs::path exe_;
    std::string argument_;
};

// One argument as an Exec line holds it: quoted when it needs to be, with field codes and the
// key file's own escapes applied.
std::string exec_argument(std::string_view arg);

// A value as a key file holds it: a backslash, line break or tab takes the key file's escape.
std::string key_file_value(std::string_view s);

}  // namespace vo
