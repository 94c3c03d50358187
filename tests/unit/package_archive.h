#pragma once
// Hand-made update packages: .tar.gz archives with exactly the entries, types and modes a test
// names, links and devices included.
#include <archive.h>
#include <archive_entry.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vo::testing {

// One entry of a hand-made archive.
struct Entry {
    std::string path;
    unsigned type = AE_IFREG;
    std::string content;  // file data, or the link target
    unsigned mode = 0644;
    bool hardlink = false;
};

inline std::string tar_gz(const std::vector<Entry>& entries) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
            static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
            return static_cast<la_ssize_t>(n);
        },
        nullptr);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.mode);
        if (e.hardlink) {
            archive_entry_set_hardlink(entry, e.content.c_str());
        } else if (e.type == AE_IFLNK) {
            archive_entry_set_symlink(entry, e.content.c_str());
        } else if (e.type == AE_IFREG) {
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        }
        archive_write_header(a, entry);
        if (e.type == AE_IFREG && !e.hardlink) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// The marker a package of this application at `version` carries.
inline Entry marker_entry(const std::string& version, const std::string& identifier = "io.morvessin.app") {
    return {"morvessin-bundle.json", AE_IFREG, nlohmann::json{{"identifier", identifier}, {"version", version}}.dump()};
}

inline Entry release_entry() { return {"morvessin", AE_IFREG, "#!/bin/sh\necho 0.1.44\n", 0755}; }

}  // namespace vo::testing
