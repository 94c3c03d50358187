#include "update/update_flow.h"

#include <atomic>
#include <chrono>

#include "core/app.h"
#include "core/desktop.h"
#include "core/page_events.h"
#include "core/text.h"
#include "update/pending_update.h"
#include "update/update_marker.h"
#include "update/update_statements.h"
#include "update/updater.h"

namespace vo {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kFirstCheckLimit{15};
constexpr std::chrono::seconds kDownloadLimit{600};
constexpr const char* kSkipUpdateVar = "VX_THU_KHONG_CAP_NHAT";

// One manifest check with its own updater; nothing on any failure or when none is offered.
std::optional<UpdateOffer> offered_update(App& app, std::chrono::seconds limit) {
    auto updater = Updater::build(app, limit);
    if (!updater) return std::nullopt;
    auto offer = updater->check();
    if (!offer) return std::nullopt;
    return *offer;
}

// The page shows its failure, then the update window goes and the main window comes back.
// Statements to a window that is not there are dropped by the platform.
void show_failure(App& app) {
    app.desktop.eval_script(kUpdateWindow, kShowFailure);
    app.clock.sleep_for(3s);
    app.desktop.close_window(kUpdateWindow);
    app.desktop.show_window(kMainWindow);
    app.desktop.focus_window(kMainWindow);
}

// What the previous process installed is settled first, before anything may install again.
// False when this start must install nothing: it was just updated to a version other than the
// one that runs, and installing again would only repeat that, start after start.
bool settle_last_update(App& app) {
    const std::string& running = app.config.identity.version;
    auto settled = settle_pending_update(pending_update_path(app.paths), running);
    if (!settled.note.empty()) log_line(app, settled.note);
    bool may_install = settled.what != Settled::Mismatch;
    std::string marker = trim_unicode(read_update_marker(app.paths).value_or(""));
    if (!marker.empty() && marker != running) {
        if (may_install)
            log_line(app, "vua cap nhat len " + marker + " nhung dang chay " + running + " - lan mo nay khong cap nhat");
        // What cap_nhat_xem would make of it: this start was not updated to the running version.
        remove_update_marker(app.paths);
        may_install = false;
    }
    return may_install;
}

// A newer version this bundle cannot take: the pages still learn of it.
void announce_only(App& app, const UpdateOffer& offer, const std::string& why) {
    log_line(app, "khong cap nhat len " + offer.version + ": " + why);
    if (auto lock = app.state.newer_version.lock()) **lock = offer.version;
    app.desktop.emit(kUpdateAvailableEvent, offer.version);
}

}  // namespace

StartupUpdate startup_update_check(App& app) {
    const bool may_install = settle_last_update(app);
    if (auto skip = app.env.get(kSkipUpdateVar); skip && is_valid_utf8(*skip)) return StartupUpdate::NoRestart;
    if (!may_install) return StartupUpdate::NoRestart;

    auto first = offered_update(app, kFirstCheckLimit);
    if (!first) return StartupUpdate::NoRestart;
    if (auto builder = Updater::build(app, kFirstCheckLimit)) {
        if (auto ok = builder->installable(); !ok) {
            announce_only(app, *first, ok.error());
            return StartupUpdate::NoRestart;
        }
    }
    // The second check, under the long limit, names the update that is downloaded.
    auto updater = Updater::build(app, kDownloadLimit);
    if (!updater) return StartupUpdate::NoRestart;
    auto checked = updater->check();
    if (!checked || !*checked) return StartupUpdate::NoRestart;
    const UpdateOffer offer = **checked;

    app.desktop.hide_window(kMainWindow);
    app.desktop.open_update_window(page_data_script(app.config.identity.version, offer.version));

    DownloadProgress progress;
    auto package = updater->download(offer, [&](uint64_t chunk, std::optional<uint64_t> length) {
        // Progress must not overwrite a failure display already shown.
        if (startup_update_abandoned()) return;
        if (auto statement = progress.on_chunk(chunk, length)) app.desktop.eval_script(kUpdateWindow, *statement);
    });
    if (startup_update_abandoned()) return StartupUpdate::NoRestart;  // its failure display ran
    if (!package) {
        log_line(app, "khong tai duoc ban " + offer.version + ": " + package.error());
        show_failure(app);
        return StartupUpdate::NoRestart;
    }

    app.desktop.eval_script(kUpdateWindow, kStepInstalling);
    (void)write_update_marker(app.paths, offer.version);  // without it the new process just says nothing
    app.clock.sleep_for(1500ms);
    if (startup_update_abandoned()) {
        remove_update_marker(app.paths);
        return StartupUpdate::NoRestart;
    }
    if (auto installed = updater->install(package->path(), offer.version); !installed) {
        log_line(app, "khong cai duoc ban " + offer.version + ": " + installed.error());
        remove_update_marker(app.paths);
        show_failure(app);
        return StartupUpdate::NoRestart;
    }
    app.desktop.eval_script(kUpdateWindow, kStepRestarting);
    app.clock.sleep_for(900ms);
    return StartupUpdate::Restart;
}

// Process-wide like the flow itself: one startup update per process.
static std::atomic<bool>& abandoned_flag() {
    static std::atomic<bool> flag{false};
    return flag;
}

void abandon_startup_update(App& app) {
    if (abandoned_flag().exchange(true)) return;
    app.desktop.start_thread("update failure display", [&app] { show_failure(app); });
}

bool startup_update_abandoned() { return abandoned_flag().load(); }

void reset_startup_update_abandoned() { abandoned_flag().store(false); }

void periodic_update_check(App& app) {
    auto offer = offered_update(app, kFirstCheckLimit);
    if (!offer) return;
    if (auto lock = app.state.newer_version.lock()) **lock = offer->version;
    app.desktop.emit(kUpdateAvailableEvent, offer->version);
}

}  // namespace vo
