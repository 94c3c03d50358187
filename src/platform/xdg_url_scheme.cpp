#include "platform/xdg_url_scheme.h"

#include <sys/resource.h>
#include <unistd.h>

#include "core/fd_read.h"
#include "core/file_write.h"
#include "core/os_error.h"
#include "core/shell_config.h"
#include "core/desktop.h"
#include "core/target.h"
#include "core/text.h"
#include "platform/install_layout.h"
#include "platform/xdg_autostart.h"
#include "core/bounded_tool.h"

namespace vo {
namespace {

}  // namespace

XdgUrlScheme::XdgUrlScheme(std::optional<fs::path> dir, std::string file_stem, std::string name, fs::path exe,
                           std::string scheme, std::optional<fs::path> icon)
    : dir_(std::move(dir)),
      file_stem_(std::move(file_stem)),
      name_(std::move(name)),
      exe_(std::move(exe)),
      scheme_(std::move(scheme)),
      icon_(icon ? std::move(*icon) : exe_.parent_path() / "icons" / "morvessin.svg") {}

std::optional<fs::path> XdgUrlScheme::entry_path() const {
    if (!dir_) return std::nullopt;
    return *dir_ / desktop_id();
}

std::string XdgUrlScheme::desktop_id() const { return file_stem_ + ".desktop"; }

std::string XdgUrlScheme::mime_type() const { return "x-scheme-handler/" + scheme_; }

std::string XdgUrlScheme::entry_text() const {
    // %u: the desktop hands the address over as one argument; the shell ignores it, and a
    // second launch only brings the running window back.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" + key_file_value(to_valid_utf8(name_)) + "\n"
           "Exec=" + exec_argument(exe_.string()) + " %u\n"
           // The entry also shows in application menus: with the bundle's own mark.
           "Icon=" + key_file_value(to_valid_utf8(icon_.string())) + "\n"
           "Terminal=false\n"
           "NoDisplay=false\n"
           "MimeType=" + mime_type() + ";\n"
           "Categories=Network;\n";
}

XdgUrlScheme XdgUrlScheme::with_exec(fs::path exec) const {
    XdgUrlScheme copy = *this;
    copy.exe_ = std::move(exec);
    return copy;
}

Result<bool> XdgUrlScheme::write_entry() const {
    auto path = entry_path();
    if (!path) return err("khong tim thay thu muc ung dung: HOME chua dat");
    std::string text = entry_text();
    if (auto old = read_file(*path); old && *old == text) return false;
    std::error_code ec;
    fs::create_directories(*dir_, ec);
    if (ec) return err("khong tao duoc thu muc " + display_path(*dir_) + ": " + os_error_text(ec));
    if (int e = replace_file(*path, text, 0644))
        return err("khong ghi duoc " + display_path(*path) + ": " + os_error_text(e));
    return true;
}

Status register_url_scheme(const XdgUrlScheme& entry, const fs::path& tool, Clock& clock,
                           std::chrono::nanoseconds limit) {
    if (auto written = entry.write_entry(); !written) return err(written.error());
    return set_default_url_handler(entry.desktop_id(), entry.mime_type(), tool, clock, limit);
}

Status set_default_url_handler(const std::string& desktop_id, const std::string& mime_type, const fs::path& tool,
                               Clock& clock, std::chrono::nanoseconds limit) {
    // Setting the default rewrites mimeapps.list; a start where it is already ours leaves the
    // user's file alone.
    auto current = run_bounded_tool(tool, {"query", "default", mime_type}, clock, limit);
    if (current && trim_unicode(*current) == desktop_id) return {};
    auto set = run_bounded_tool(tool, {"default", desktop_id, mime_type}, clock, limit);
    if (!set) return err(set.error());
    return {};
}

UrlSchemePlan plan_url_scheme(const fs::path& exe, const Env& env, const std::string& desktop_id,
                              const std::string& mime_type) {
    auto prefix = install_prefix(exe);
    UrlSchemePlan plan;
    plan.exec = prefix ? *prefix / "bin" / exe.filename() : exe;
    plan.installed = installed_desktop_entry(prefix, env, desktop_id, mime_type);
    plan.write_entry = !plan.installed;
    return plan;
}

void start_url_scheme_registration(const Target& target, const Env& env, const Identity& identity, Desktop& desktop,
                                   Clock& clock, const fs::path& exe) {
    auto dir = target.url_handlers_dir(env);
    auto tool = target.url_handler_tool();
    // A relative path in Exec would be resolved against whatever folder the desktop is in.
    if (!dir || !tool || identity.url_scheme.empty() || !exe.is_absolute()) return;
    // The entry names the stable path of an install; its icon stays the bundle's own file.
    XdgUrlScheme entry(std::move(dir), identity.identifier, identity.product_name, exe, identity.url_scheme,
                       exe.parent_path() / "icons" / "morvessin.svg");
    // The installed entries are read on the worker too: nothing touches the disk at start.
    desktop.start_thread("url-scheme", [entry = std::move(entry), exe, env, tool = *tool, &clock] {
        // Background work: this thread, and the desktop tools it starts (they inherit it), yield
        // to the window whenever both want the processor. Nothing else ever runs on this thread.
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        auto plan = plan_url_scheme(exe, env, entry.desktop_id(), entry.mime_type());
        if (!plan.write_entry) {
            (void)set_default_url_handler(entry.desktop_id(), entry.mime_type(), tool, clock);
            return;
        }
        (void)register_url_scheme(entry.with_exec(plan.exec), tool, clock);
    });
}

}  // namespace vo
