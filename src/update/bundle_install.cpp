#include "update/bundle_install.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <vector>

#include "core/os_error.h"
#include "core/text.h"
#include "update/bundle_marker.h"
#include "update/bundle_swap.h"
#include "update/pending_update.h"

namespace vo {
namespace {

namespace fs = std::filesystem;

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

// Folders an install that was cut short (power lost, process killed) left beside the bundle.
// The bundle itself is in place, so they hold nothing that is still needed.
// Downloads that were not removed are such leftovers too, except the package being installed.
void remove_leftovers_beside(const fs::path& bundle, const fs::path& package) {
    const std::string prefix = "." + bundle.filename().string() + ".";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(bundle.parent_path(), ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || entry.path() == package) continue;
        std::string role = name.substr(prefix.size());
        bool folder = (role.rfind("new-", 0) == 0 || role.rfind("old-", 0) == 0) && role.size() == 10;
        bool download = role.rfind("download-", 0) == 0 && role.size() == 15;
        std::error_code ignored;
        auto status = entry.symlink_status(ignored);
        if (folder && fs::is_directory(status)) fs::remove_all(entry.path(), ignored);
        if (download && fs::is_regular_file(status)) fs::remove(entry.path(), ignored);
    }
}

// The entry's path inside the bundle, or an error when it could land outside it.
Result<fs::path> inside_path(const char* name) {
    if (!name) return err("an entry without a name");
    fs::path p(name);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return err("an absolute path: " + p.string());
    fs::path clean;
    for (const auto& part : p) {
        if (part == "..") return err("a path leaving the bundle: " + p.string());
        if (part == "." || part.empty()) continue;
        clean /= part;
    }
    return clean;
}

// A symlink may only point at something inside the bundle, by a relative target.
Status check_link(const fs::path& entry, const char* target) {
    if (!target || !*target) return err("a link without a target: " + entry.string());
    fs::path t(target);
    if (t.is_absolute() || t.has_root_directory()) return err("a link pointing outside the bundle: " + entry.string());
    return {};
}

// Follows the link at `link` (relative to `root`) the way the system would, through the links
// already unpacked, and says whether it stays under `root`. Reading the target alone is not
// enough: with "a/b -> .." unpacked, "esc -> a/b/.." looks inside yet leads above the root.
bool link_stays_inside(const fs::path& root, const fs::path& link) {
    constexpr int kMaxHops = 40;  // the system's own bound on links in one lookup
    std::vector<std::string> at;  // the resolved folder, links already followed
    for (const auto& part : link.parent_path()) at.push_back(part.string());
    std::deque<std::string> todo;
    std::error_code ec;
    for (const auto& part : fs::read_symlink(root / link, ec)) todo.push_back(part.string());
    if (ec) return false;
    int hops = 0;
    while (!todo.empty()) {
        std::string part = std::move(todo.front());
        todo.pop_front();
        if (part.empty() || part == ".") continue;
        if (part == "/") return false;
        if (part == "..") {
            if (at.empty()) return false;
            at.pop_back();
            continue;
        }
        at.push_back(part);
        fs::path here = root;
        for (const auto& a : at) here /= a;
        if (!fs::is_symlink(fs::symlink_status(here, ec))) continue;
        if (++hops > kMaxHops) return false;
        fs::path target = fs::read_symlink(here, ec);
        if (ec || target.is_absolute()) return false;
        at.pop_back();
        std::vector<std::string> parts;
        for (const auto& p : target) parts.push_back(p.string());
        todo.insert(todo.begin(), parts.begin(), parts.end());
    }
    return true;
}

// Every link of the unpacked tree, checked once all of them exist.
Status check_links_inside(const fs::path& root) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code ignored;
        if (!it->is_symlink(ignored)) continue;
        fs::path rel = it->path().lexically_relative(root);
        if (!link_stays_inside(root, rel)) return err("a link pointing outside the bundle: " + rel.string());
    }
    if (ec) return err("cannot read the unpacked bundle: " + ec.message());
    return {};
}

// libarchive's text for its last error; it has none for some failures (a truncated header),
// and a null pointer must not reach a std::string.
const char* archive_text(archive* a, const char* fallback) {
    const char* text = archive_error_string(a);
    return text ? text : fallback;
}

Status copy_data(archive* in, archive* out) {
    const void* buf;
    size_t size;
    la_int64_t offset;
    for (;;) {
        int r = archive_read_data_block(in, &buf, &size, &offset);
        if (r == ARCHIVE_EOF) return {};
        if (r != ARCHIVE_OK) return err(archive_text(in, "unreadable data"));
        if (archive_write_data_block(out, buf, size, offset) != ARCHIVE_OK)
            return err(archive_text(out, "unwritable data"));
    }
}

Status extract(const InstallRequest& req, const fs::path& into) {
    ReadArchive in(archive_read_new(), archive_read_free);
    WriteArchive out(archive_write_disk_new(), archive_write_free);
    if (!in || !out) return err("out of memory");
    archive_read_support_filter_gzip(in.get());
    archive_read_support_format_tar(in.get());
    // Entry names are checked here before they are placed under `into`; libarchive also refuses
    // to write through a symlink or along a ".." path. Owners are not restored: the files belong
    // to whoever runs the shell.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                  ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    // From the start of the very file whose signature was checked.
    if (req.package_fd < 0) return err("no package to unpack");
    if (::lseek(req.package_fd, 0, SEEK_SET) != 0) return err("cannot read the package: " + os_error_text(errno));
    if (archive_read_open_fd(in.get(), req.package_fd, 1 << 16) != ARCHIVE_OK)
        return err(std::string("not a package: ") + archive_text(in.get(), "unreadable archive"));
    archive_entry* entry;
    uint64_t total = 0, entries = 0;
    for (;;) {
        int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) return err(std::string("not a package: ") + archive_text(in.get(), "unreadable archive"));
        auto rel = inside_path(archive_entry_pathname(entry));
        if (!rel) return err(rel.error());
        if (archive_entry_hardlink(entry)) return err("a hard link: " + rel->string());
        auto type = archive_entry_filetype(entry);
        // A release never ships one: a set-id bit is an attack, not a mode to tone down.
        if (archive_entry_perm(entry) & (S_ISUID | S_ISGID)) return err("a set-id bit: " + rel->string());
        if (type == AE_IFLNK) {
            if (auto ok = check_link(*rel, archive_entry_symlink(entry)); !ok) return ok;
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return err("neither a file, a folder nor a link: " + rel->string());
        }
        // Declared sizes count before anything is written: a sparse entry declares the size it
        // would take once copied, and nothing past the bound reaches the disk.
        total += archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0
                     ? static_cast<uint64_t>(archive_entry_size(entry))
                     : 0;
        if (total > req.max_unpacked_bytes || ++entries > req.max_unpacked_entries)
            return err("the package unpacks to more than " + std::to_string(req.max_unpacked_bytes) + " bytes or " +
                       std::to_string(req.max_unpacked_entries) + " entries");
        if (rel->empty()) {
            if (type != AE_IFDIR) return err("the package's root is not a folder");
            continue;  // the root folder itself: the staging folder stands for it
        }
        archive_entry_set_pathname(entry, (into / *rel).c_str());
        // Nothing another user could write: a signed package still does not get to make the
        // bundle writable by others.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return err(std::string("cannot unpack ") + rel->string() + ": " + archive_text(out.get(), "unwritable entry"));
        if (type == AE_IFREG)
            if (auto ok = copy_data(in.get(), out.get()); !ok) return err("cannot unpack " + rel->string() + ": " + ok.error());
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return err(std::string("cannot unpack ") + rel->string() + ": " + archive_text(out.get(), "unwritable entry"));
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return err(std::string("cannot unpack: ") + archive_text(out.get(), "unwritable entry"));
    return check_links_inside(into);
}

// The names at the top of a folder, sorted.
Result<std::vector<std::string>> top_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec) return err("cannot read " + display_path(folder) + ": " + ec.message());
    std::sort(names.begin(), names.end());
    return names;
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// An entry of the user's, linked (not moved, not copied) into the new bundle: the same files,
// while the old bundle still holds every one of them until the new version has started. Where
// a link cannot be made, a copy.
Status link_tree(const fs::path& from, const fs::path& to) {
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return err(display_path(from) + ": " + os_error_text(errno));
    if (!S_ISDIR(st.st_mode)) {
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) return {};
        const int link_errno = errno;
        std::error_code ec;
        if (S_ISLNK(st.st_mode))
            fs::copy_symlink(from, to, ec);
        else if (S_ISREG(st.st_mode))
            fs::copy_file(from, to, ec);
        else
            return err(display_path(from) + ": " + os_error_text(link_errno));
        if (ec) return err(display_path(from) + ": " + ec.message());
        return {};
    }
    if (::mkdir(to.c_str(), 0700) != 0) return err(display_path(to) + ": " + os_error_text(errno));
    std::error_code ec;
    for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (auto ok = link_tree(it->path(), to / it->path().filename()); !ok) return ok;
    if (ec) return err(display_path(from) + ": " + ec.message());
    (void)::chmod(to.c_str(), st.st_mode & 07777);
    return {};
}

// Everything at the top of the old bundle that its package did not ship goes into the new one.
// A bundle installed before packages were listed counts as having shipped only what the new
// package replaces: keeping an old version's leftover costs little, deleting a user's file is
// for good.
Status carry_over(const fs::path& bundle, const std::optional<std::vector<std::string>>& shipped,
                  const std::vector<std::string>& incoming, const fs::path& staged) {
    auto present = top_names(bundle);
    if (!present) return err(present.error());
    for (const auto& name : *present) {
        if (name == kBundleMarker) continue;
        if (shipped ? holds(*shipped, name) : holds(incoming, name)) continue;
        if (holds(incoming, name))
            return err("refused: " + display_path(bundle / name) +
                       " is not the bundle's own, and the new version ships an entry of that name");
        if (auto ok = link_tree(bundle / name, staged / name); !ok) return err("cannot keep " + ok.error());
    }
    return {};
}

// A folder that other users may write lets them swap what an install puts there.
Status writable_by_this_user_alone(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return err(display_path(folder) + ": " + os_error_text(errno));
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return err(display_path(folder) + " can be written by other users: no update is installed there");
    return {};
}

bool owned_and_writable(const fs::path& folder) {
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && st.st_uid == ::geteuid() && ::access(folder.c_str(), W_OK) == 0;
}

// The unpacked tree is the bundle the release named.
Status check_staged(const fs::path& staged, const InstallRequest& r) {
    std::error_code ec;
    auto exe = fs::symlink_status(staged / r.executable, ec);
    if (ec || !fs::is_regular_file(exe) || (exe.permissions() & fs::perms::owner_exec) == fs::perms::none)
        return err("the package holds no executable " + r.executable.string());
    auto marker = read_bundle_marker(staged);
    if (!marker) return err("the package is not a bundle: " + marker.error());
    if (marker->identifier != r.identifier) return err("the package is a bundle of " + marker->identifier);
    if (marker->version != r.version)
        return err("the package holds version " + marker->version + ", not " + r.version);
    return {};
}

struct RemoveOnExit {
    fs::path path;
    ~RemoveOnExit() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

}  // namespace

Status check_installable(const fs::path& bundle, std::string_view identifier) {
    if (auto marked = check_bundle_of(bundle, identifier); !marked) return marked;
    // A system install belongs to its package manager, and a folder this user cannot write
    // would fail half-way: neither is replaced.
    for (const auto& folder : {bundle, bundle.parent_path()})
        if (!owned_and_writable(folder)) return err(display_path(folder) + " is not this user's to write");
    return writable_by_this_user_alone(bundle.parent_path());
}

Status install_bundle(const InstallRequest& r) {
    std::error_code ec;
    // Unpacking refuses to pass through any symlink on the way, so the way must hold none.
    fs::path parent = fs::canonical(r.bundle.parent_path(), ec);
    if (ec) return err("install: no bundle folder at " + display_path(r.bundle));
    const fs::path bundle = parent / r.bundle.filename();
    auto bundle_status = fs::symlink_status(bundle, ec);
    if (ec || !fs::is_directory(bundle_status)) return err("install: no bundle folder at " + display_path(bundle));
    if (auto marked = check_bundle_of(bundle, r.identifier); !marked) return err("install: refused: " + marked.error());
    if (auto alone = writable_by_this_user_alone(parent); !alone) return err("install: refused: " + alone.error());
    const auto old_marker = read_bundle_marker(bundle);
    if (!old_marker) return err("install: refused: " + old_marker.error());
    remove_leftovers_beside(bundle, r.package);

    auto staging = fresh_folder_beside(bundle, "new");
    if (!staging) return err("install: " + staging.error());
    RemoveOnExit remove_staging{*staging};
    auto aside = fresh_folder_beside(bundle, "old");
    if (!aside) return err("install: " + aside.error());
    RemoveOnExit remove_aside{*aside};
    // Recorded before anything is unpacked: whenever this process stops from here on, the next
    // start knows every folder the install made and settles them.
    PendingUpdate pending{bundle, *staging, *aside, r.version, r.running_version};
    if (auto ok = write_pending_update(r.pending_file, pending); !ok)
        return err("install: cannot record the update: " + ok.error());
    RemoveOnExit remove_pending{r.pending_file};
    install_step_done("recorded");

    if (auto ok = extract(r, *staging); !ok) return err("install: " + ok.error());
    if (auto ok = check_staged(*staging, r); !ok) return err("install: " + ok.error());
    // What the package shipped, for the update after this one; then the user's own entries.
    auto shipped = top_names(*staging);
    if (!shipped) return err("install: " + shipped.error());
    if (auto ok = write_bundle_files(*staging, *shipped); !ok) return err("install: " + ok.error());
    if (auto ok = carry_over(bundle, old_marker->files, *shipped, *staging); !ok) return err("install: " + ok.error());
    // mkdtemp made it private; like every entry, it is not left for others to write.
    fs::permissions(*staging, bundle_status.permissions() & fs::perms(0755), ec);
    install_step_done("unpacked");
    if (auto ok = replace_folder(*staging, bundle, *aside); !ok) return err("install: " + ok.error());
    // Both stay until the new version has started: the old bundle to come back should it not.
    remove_staging.path.clear();
    remove_aside.path.clear();
    remove_pending.path.clear();
    return {};
}

}  // namespace vo
