#include "update/bundle_install.h"

#include <archive.h>
#include <archive_entry.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/os_error.h"
#include "core/text.h"

namespace vo {
namespace {

namespace fs = std::filesystem;

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

// A fresh empty folder beside `bundle`, on the same file system so that renames stay renames.
Result<fs::path> fresh_folder_beside(const fs::path& bundle, const char* role) {
    std::string tmpl = (bundle.parent_path() / ("." + bundle.filename().string() + "." + role + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) return err(os_error_text(errno));
    return fs::path(tmpl);
}

// Folders an install that was cut short (power lost, process killed) left beside the bundle.
// The bundle itself is in place, so they hold nothing that is still needed.
void remove_leftovers_beside(const fs::path& bundle) {
    const std::string prefix = "." + bundle.filename().string() + ".";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(bundle.parent_path(), ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        std::string role = name.substr(prefix.size());
        bool ours = (role.rfind("new-", 0) == 0 || role.rfind("old-", 0) == 0) && role.size() == 10;
        std::error_code ignored;
        if (ours && entry.is_directory(ignored) && !entry.is_symlink(ignored)) fs::remove_all(entry.path(), ignored);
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
    fs::path resolved = (entry.parent_path() / t).lexically_normal();
    if (!resolved.empty() && *resolved.begin() == "..") return err("a link pointing outside the bundle: " + entry.string());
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

Status extract(std::string_view package, const fs::path& into) {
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
    if (archive_read_open_memory(in.get(), package.data(), package.size()) != ARCHIVE_OK)
        return err(std::string("not a package: ") + archive_text(in.get(), "unreadable archive"));
    archive_entry* entry;
    for (;;) {
        int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) return err(std::string("not a package: ") + archive_text(in.get(), "unreadable archive"));
        auto rel = inside_path(archive_entry_pathname(entry));
        if (!rel) return err(rel.error());
        if (archive_entry_hardlink(entry)) return err("a hard link: " + rel->string());
        auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            if (auto ok = check_link(*rel, archive_entry_symlink(entry)); !ok) return ok;
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return err("neither a file, a folder nor a link: " + rel->string());
        }
        if (rel->empty()) {
            if (type != AE_IFDIR) return err("the package's root is not a folder");
            continue;  // the root folder itself: the staging folder stands for it
        }
        archive_entry_set_pathname(entry, (into / *rel).c_str());
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);  // no set-id bits
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return err(std::string("cannot unpack ") + rel->string() + ": " + archive_text(out.get(), "unwritable entry"));
        if (type == AE_IFREG)
            if (auto ok = copy_data(in.get(), out.get()); !ok) return err("cannot unpack " + rel->string() + ": " + ok.error());
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return err(std::string("cannot unpack ") + rel->string() + ": " + archive_text(out.get(), "unwritable entry"));
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return err(std::string("cannot unpack: ") + archive_text(out.get(), "unwritable entry"));
    return {};
}

Status rename_path(const fs::path& from, const fs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return err(os_error_text(errno));
    return {};
}

}  // namespace

Status install_bundle(std::string_view package, const fs::path& given_bundle, const fs::path& executable) {
    std::error_code ec;
    // Unpacking refuses to pass through any symlink on the way, so the way must hold none.
    fs::path parent = fs::canonical(given_bundle.parent_path(), ec);
    if (ec) return err("install: no bundle folder at " + display_path(given_bundle));
    const fs::path bundle = parent / given_bundle.filename();
    auto bundle_status = fs::symlink_status(bundle, ec);
    if (ec || !fs::is_directory(bundle_status)) return err("install: no bundle folder at " + display_path(bundle));
    remove_leftovers_beside(bundle);
    auto staging = fresh_folder_beside(bundle, "new");
    if (!staging) return err("install: " + staging.error());
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ignored;
            if (!path.empty()) fs::remove_all(path, ignored);
        }
    } remove_staging{*staging};

    if (auto ok = extract(package, *staging); !ok) return err("install: " + ok.error());
    auto exe = fs::symlink_status(*staging / executable, ec);
    if (ec || !fs::is_regular_file(exe) || (exe.permissions() & fs::perms::owner_exec) == fs::perms::none)
        return err("install: the package holds no executable " + executable.string());
    fs::permissions(*staging, bundle_status.permissions(), ec);  // mkdtemp made it private

    auto aside = fresh_folder_beside(bundle, "old");
    if (!aside) return err("install: " + aside.error());
    Cleanup remove_aside{*aside};
    if (auto ok = rename_path(bundle, *aside); !ok) return err("install: cannot move the old bundle: " + ok.error());
    if (auto ok = rename_path(*staging, bundle); !ok) {
        if (auto back = rename_path(*aside, bundle); !back)
            remove_aside.path.clear();  // the old bundle is all there is: keep it where it lies
        return err("install: cannot move the new bundle in place: " + ok.error());
    }
    remove_staging.path.clear();
    return {};
}

}  // namespace vo
