/*
 * Reads, rewrites and checks the JSON marker that makes a folder a bundle. read_bundle_marker
 * accepts the marker only as a regular file, not through a link, and needs a non-empty string
 * identifier and version. check_bundle_of builds on it to compare the identifier, while
 * write_bundle_files changes only the "files" member of whatever marker is there.
 */
#include "update/bundle_marker.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/fd_read.h"
#include "core/file_write.h"
#include "core/os_error.h"
#include "core/text.h"

namespace vo {

namespace fs = std::filesystem;

Result<BundleMarker> read_bundle_marker(const fs::path& folder) {
    const fs::path file = folder / kBundleMarker;
    std::error_code ec;
    // A link could name any file of the user's: only the bundle's own regular file counts.
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return err("no " + std::string(kBundleMarker) + " in " + display_path(folder));
    auto text = read_file(file);
    if (!text) return err("unreadable " + display_path(file));
    // Parsing with exceptions off turns invalid text into a discarded value, which is not an
    // object, so text_of yields empty strings and the check below refuses the marker.
    auto j = nlohmann::json::parse(*text, nullptr, false);
    auto text_of = [&](const char* key) -> std::string {
        if (!j.is_object()) return {};
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    BundleMarker m{text_of("identifier"), text_of("version"), std::nullopt};
    if (m.identifier.empty() || m.version.empty())
        return err(display_path(file) + " does not name an identifier and a version");
    if (auto it = j.find("files"); it != j.end()) {
        // A list that cannot be read names nothing for sure: the bundle counts as one without it,
        // whose update keeps whatever the new package does not replace.
        std::vector<std::string> names;
        bool readable = it->is_array();
        // When "files" is not an array, the loop runs over an empty one; a single non-string entry
        // makes the whole list unreadable, so files stays empty rather than holding part of the
        // list.
        for (const auto& name : readable ? *it : nlohmann::json::array()) {
            if (!name.is_string()) readable = false;
            else names.push_back(name.get<std::string>());
        }
        if (readable) m.files = std::move(names);
    }
    return m;
}

Status write_bundle_files(const fs::path& folder, const std::vector<std::string>& files) {
    const fs::path file = folder / kBundleMarker;
    auto text = read_file(file);
    if (!text) return err("unreadable " + display_path(file));
    // Ordered JSON writes the other members back in the order the file had them.
    auto j = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (!j.is_object()) return err(display_path(file) + " is not a JSON object");
    j["files"] = files;
    if (int e = replace_file(file, j.dump() + "\n", 0644); e != 0)
        return err("cannot write " + display_path(file) + ": " + os_error_text(e));
    return {};
}

Status check_bundle_of(const fs::path& folder, std::string_view identifier) {
    auto marker = read_bundle_marker(folder);
    if (!marker) return err(marker.error());
    // The identifiers must match exactly; case and spacing count.
    if (marker->identifier != identifier)
        return err(display_path(folder) + " is a bundle of " + marker->identifier + ", not " + std::string(identifier));
    return {};
}

}  // namespace vo
