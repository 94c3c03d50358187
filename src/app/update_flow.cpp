#include "app/update_flow.h"

#include <chrono>

#include "app/app.h"
#include "core/desktop.h"
#include "core/page_events.h"
#include "core/text.h"
#include "update/last_update.h"
#include "update/update_marker.h"
#include "update/update_statements.h"
#include "update/updater.h"

namespace vo {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kFirstCheckLimit{15};
constexpr std::chrono::seconds kDownloadLimit{600};
constexpr const char* kSkipUpdateVar = "VX_THU_KHONG_CAP_NHAT";

// One manifest check; nothing on any failure or when none is offered.
std::optional<UpdateOffer> offered_update(const Updater& updater, std::chrono::seconds limit) {
    auto offer = updater.check(limit);
    if (!offer) return std::nullopt;
    return *offer;
}

// The page shows its failure (with how much room an update that did not fit needs), then the
// update window goes and the main window comes back. Statements to a window that is not there
// are dropped by the platform.
void show_failure(App& app, const std::optional<NoRoom>& no_room = std::nullopt) {
    app.desktop.eval_script(kUpdateWindow, no_room ? no_room_failure(no_room->needed, no_room->available)
                                                   : std::string(kShowFailure));
    app.clock.sleep_for(3s);
    app.desktop.close_window(kUpdateWindow);
    app.desktop.show_window(kMainWindow);
    app.desktop.focus_window(kMainWindow);
}

}  // namespace

StartupUpdate startup_update_check(App& app, const Updater* updater) {
    // What the previous process installed is settled first, before anything may install again.
    const LastUpdate last = settle_last_update(app.paths, app.config.identity.version);
    for (const auto& line : last.log_lines) log_line(app, line);
    if (auto skip = app.env.get(kSkipUpdateVar); skip && is_valid_utf8(*skip)) return StartupUpdate::NoRestart;
    if (!last.may_install || !updater) return StartupUpdate::NoRestart;

    auto answered = updater->check(kFirstCheckLimit);
    // Told there is nothing newer (not merely unanswered), the part of a package that an
    // earlier start kept has nothing left to resume.
    if (answered && !*answered) updater->forget_download();
    if (!answered || !*answered) return StartupUpdate::NoRestart;
    const std::optional<UpdateOffer> first = **answered;
    if (auto ok = updater->installable(); !ok) {
        // A bundle this start cannot replace: one line says why. The pages hear of the version
        // from the periodic check, as of any version found while the shell runs.
        log_line(app, "khong cap nhat len " + first->version + ": " + ok.error());
        return StartupUpdate::NoRestart;
    }
    // The second check, under the long limit, names the update that is downloaded.
    auto checked = updater->check(kDownloadLimit);
    if (!checked || !*checked) return StartupUpdate::NoRestart;
    const UpdateOffer offer = **checked;

    std::atomic<bool>& abandoned = app.state.startup_update_abandoned;
    app.desktop.hide_window(kMainWindow);
    app.desktop.open_update_window(page_data_script(app.config.identity.version, offer.version));

    DownloadProgress progress;
    std::optional<NoRoom> no_room;
    // A lost update page ends the download at once (the flag cancels it) rather than after the
    // download's whole time limit.
    auto package = updater->download(
        offer, kDownloadLimit,
        [&](uint64_t downloaded, std::optional<uint64_t> length) {
            // Progress must not overwrite a failure display already shown.
            if (abandoned.load()) return;
            if (auto statement = progress.at(downloaded, length)) app.desktop.eval_script(kUpdateWindow, *statement);
        },
        &abandoned, &no_room);
    if (abandoned.load()) return StartupUpdate::NoRestart;  // its failure display ran
    if (!package) {
        if (no_room)
            log_line(app, "khong du cho trong de tai ban " + offer.version + ": can " + megabytes(no_room->needed) +
                              ", con " + megabytes(no_room->available));
        else
            log_line(app, "khong tai duoc ban " + offer.version + ": " + package.error());
        show_failure(app, no_room);
        return StartupUpdate::NoRestart;
    }

    app.desktop.eval_script(kUpdateWindow, kStepInstalling);
    (void)write_update_marker(app.paths, offer.version);  // without it the new process just says nothing
    app.clock.sleep_for(1500ms);
    if (abandoned.load()) {
        remove_update_marker(app.paths);
        return StartupUpdate::NoRestart;
    }
    if (auto installed = updater->install(*package, offer.version); !installed) {
        log_line(app, "khong cai duoc ban " + offer.version + ": " + installed.error());
        remove_update_marker(app.paths);
        show_failure(app);
        return StartupUpdate::NoRestart;
    }
    app.desktop.eval_script(kUpdateWindow, kStepRestarting);
    app.clock.sleep_for(900ms);
    return StartupUpdate::Restart;
}

void abandon_startup_update(App& app) {
    if (app.state.startup_update_abandoned.exchange(true)) return;
    app.desktop.start_thread("update failure display", [&app] { show_failure(app); });
}

void periodic_update_check(App& app, const Updater& updater) {
    auto offer = offered_update(updater, kFirstCheckLimit);
    if (!offer) return;
    if (auto lock = app.state.newer_version.lock()) **lock = offer->version;
    app.desktop.emit(kUpdateAvailableEvent, offer->version);
}

}  // namespace vo
