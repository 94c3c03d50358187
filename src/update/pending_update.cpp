/*
 * Stores and resolves the record of an install that swaps bundle folders. write_pending_update
 * saves five text fields as JSON through replace_file, and read_pending_update accepts the record
 * only when all five are non-empty strings. At each start, settle_pending_update reads the version
 * marker in the bundle folder and compares it with the record. That tells it whether the install
 * committed, runs another version, never swapped, or was cut short with no bundle in place. It
 * then removes the kept and staging folders and the record. roll_back_pending_update swaps the
 * kept old bundle back in through a fresh folder beside the bundle.
 */
#include "update/pending_update.h"

#include <stdio.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "core/fd_read.h"
#include "core/file_write.h"
#include "core/os_error.h"
#include "core/paths.h"
#include "update/bundle_marker.h"
#include "update/bundle_swap.h"

namespace vo {
namespace {

namespace fs = std::filesystem;

// The folder of the pending update that holds the previous version's bundle, if any does.
std::optional<fs::path> old_bundle_of(const PendingUpdate& p) {
    // kept is looked at before staging, and the first folder whose marker names the previous
    // version is returned.
    for (const auto& place : {p.kept, p.staging}) {
        auto marker = read_bundle_marker(place);
        if (marker && marker->version == p.previous) return place;
    }
    return std::nullopt;
}

// A folder equal to the bundle path is never removed, so a record naming the bundle as kept or
// staging cannot delete the live bundle.
void remove_folder(const fs::path& folder, const fs::path& bundle) {
    std::error_code ec;
    if (!folder.empty() && folder != bundle) fs::remove_all(folder, ec);
}

}  // namespace

fs::path pending_update_path(const Paths& paths) { return paths.data_dir() / kPendingUpdate; }

Status write_pending_update(const fs::path& file, const PendingUpdate& p) {
    nlohmann::ordered_json j{{"bundle", p.bundle.string()},   {"staging", p.staging.string()},
                             {"kept", p.kept.string()},       {"version", p.version},
                             {"previous", p.previous}};
    std::error_code ec;
    // Errors here are ignored; replace_file reports the failure if the folder is still missing.
    fs::create_directories(file.parent_path(), ec);
    // replace_file returns an errno-style code, where 0 means success.
    if (int e = replace_file(file, j.dump(), 0600); e != 0) return err(os_error_text(e));
    return {};
}

std::optional<PendingUpdate> read_pending_update(const fs::path& file) {
    auto text = read_file(file);
    if (!text) return std::nullopt;
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto text_of = [&](const char* key) -> std::optional<std::string> {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
        return it->get<std::string>();
    };
    auto bundle = text_of("bundle"), staging = text_of("staging"), kept = text_of("kept");
    auto version = text_of("version"), previous = text_of("previous");
    // Any missing or empty field makes the whole record unreadable.
    if (!bundle || !staging || !kept || !version || !previous) return std::nullopt;
    return PendingUpdate{*bundle, *staging, *kept, *version, *previous};
}

SettleOutcome settle_pending_update(const fs::path& file, std::string_view running) {
    auto pending = read_pending_update(file);
    std::error_code ec;
    if (!pending) {
        // The record is also removed when absent or unparsable, and the result is
        // Settled::Nothing.
        fs::remove(file, ec);  // unreadable: nothing can be done with it
        return {};
    }
    const PendingUpdate& p = *pending;
    SettleOutcome out;
    auto in_place = read_bundle_marker(p.bundle);
    // symlink_status makes a dangling symlink at the bundle path count as something present.
    if (!in_place && fs::exists(fs::symlink_status(p.bundle, ec))) {
        // Not a bundle this install made: leave every folder as it is.
        fs::remove(file, ec);
        return {Settled::Nothing, ""};
    }
    // Nothing is at the bundle path at all.
    if (!in_place) {
        // Cut short between moving the old bundle aside and moving the new one in.
        if (auto old = old_bundle_of(p)) {
            // When neither folder holds the previous version, out stays Nothing, but kept, staging
            // and the record are still removed below.
            if (::rename(old->c_str(), p.bundle.c_str()) == 0) {
                out = {Settled::Recovered, "cap nhat len " + p.version + " bi ngat - tra lai ban " + p.previous};
            } else {
                // The old bundle stays where it is; the state stays for the next start to try.
                return {Settled::Recovered, "cap nhat len " + p.version + " bi ngat - khong tra lai duoc ban " +
                                                p.previous + ": " + os_error_text(errno)};
            }
        }
    } else if (in_place->version == p.version) {
        // Committed only when the process that settles is the version that was installed.
        if (running == p.version)
            out.what = Settled::Committed;
        else
            out = {Settled::Mismatch, "vua cap nhat len " + p.version + " nhung dang chay " + std::string(running) +
                                          " - lan mo nay khong cap nhat"};
    } else {
        // The marker names another version, so the new bundle was never swapped in.
        out = {Settled::Undone, "cap nhat len " + p.version + " chua xong - giu ban " + in_place->version};
    }
    // Every case that reaches here ends with no kept or staged folder and no record.
    remove_folder(p.kept, p.bundle);
    remove_folder(p.staging, p.bundle);
    fs::remove(file, ec);
    return out;
}

Status roll_back_pending_update(const fs::path& file) {
    auto pending = read_pending_update(file);
    if (!pending) return err("no pending update");
    const PendingUpdate& p = *pending;
    auto old = old_bundle_of(p);
    if (!old) return err("the old bundle is not kept");
    // The current bundle needs a place to go during the swap.
    auto aside = fresh_folder_beside(p.bundle, "old");
    if (!aside) return err("no room beside the bundle: " + aside.error());
    std::error_code ec;
    // On failure the aside folder is removed and the record stays, so a later start can still
    // settle or roll back.
    if (auto swapped = replace_folder(*old, p.bundle, *aside); !swapped) {
        fs::remove(*aside, ec);
        return swapped;
    }
    fs::remove_all(*aside, ec);  // the version that did not start
    remove_folder(p.kept, p.bundle);
    remove_folder(p.staging, p.bundle);
    fs::remove(file, ec);
    return {};
}

}  // namespace vo
