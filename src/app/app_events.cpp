/*
 * Connects the desktop's reports to the application's handlers: each override passes the App
 * handle to the function that decides that report. The constructor works out the executable path
 * and the navigation rules once, and later calls reuse them. Bridge messages are parsed, run and
 * encoded inside a barrier, so a handler that throws still gives the page an error reply. When the
 * loop ends for a restart, the exit work runs first and then a new instance is started.
 */
#include "app/app_events.h"

#include <cstdio>

#include "app/app.h"
#include "app/close_flow.h"
#include "app/dispatch.h"
#include "app/notifications.h"
#include "app/startup.h"
#include "app/tray.h"
#include "app/update_flow.h"
#include "app/window_events.h"
#include "core/barrier.h"
#include "core/desktop.h"
#include "core/downloads.h"
#include "core/page_events.h"
#include "core/text.h"
#include "core/web_sandbox.h"
#include "update/pending_update.h"
#include "update/restart_watch.h"

namespace vo {

AppEvents::AppEvents(App& app, std::vector<std::string> start_notes)
    : app_(app),
      start_notes_(std::move(start_notes)),
      executable_(executable_path(app.target, app.args)),
      rules_(navigation_rules(app.config)) {}

Status AppEvents::started() { return setup_hook(app_, start_notes_); }

void AppEvents::second_launch() { on_second_launch(app_); }

void AppEvents::reopened() { on_reopen(app_); }

bool AppEvents::close_requested() { return on_main_close_requested(app_); }

void AppEvents::main_window_destroyed() { on_main_destroyed(app_); }

bool AppEvents::exit_requested() { return on_exit_requested(app_); }

void AppEvents::loop_ended(bool for_restart) {
    // The exit work runs whether or not a restart follows, and it runs before the new instance is
    // started.
    on_app_exit(app_);
    if (for_restart) start_new_instance();
}

void AppEvents::start_new_instance() {
    // Copies the arguments and swaps element 0 for the path resolved at construction; at() throws
    // if the argument list is empty.
    std::vector<std::string> args = app_.args;
    args.at(0) = executable_;
    // After an update this process stays until the new version is up, and brings the old bundle
    // back should it not come up.
    auto started = start_next_instance(args, pending_update_path(app_.paths), kNewVersionStartBound,
                                       [this](const std::string& line) { log_line(app_, line); });
    // A failed start is only written to standard error and is not tried again.
    if (!started) std::fprintf(stderr, "khong khoi dong lai duoc: %s\n", started.error().c_str());
}

void AppEvents::tray_item_clicked(std::string_view id) { on_tray_item(app_, id); }

void AppEvents::tray_host_changed(bool present) { on_tray_host_changed(app_, present); }

void AppEvents::notification_clicked(const std::string& activation_token) {
    on_notification_clicked(app_, activation_token);
}

BridgeReply AppEvents::bridge_message(std::string_view window, const std::string& document_address,
                                      std::string_view message) {
    // A handler that throws fails its call with the exception's text; the page gets its answer.
    CommandReply reply = barrier(
        "bridge call",
        [&] {
            // A message that does not parse fails with the parser's own error text and runs no
            // command.
            auto call = parse_bridge_call(message);
            if (!call) return CommandReply::fail(call.error());
            // The caller is the window label, the address of the document that window last
            // committed, and the origin the call itself carries.
            return run_bridge_call(app_, Caller{std::string(window), document_address, call->origin}, *call);
        },
        [](const std::string& e) { return CommandReply::fail(e); });
    // encode_reply turns the command's reply into the BridgeReply form, which the desktop passes
    // back without changing it.
    return encode_reply(std::move(reply));
}

Verdict AppEvents::navigation_requested(std::string_view address, bool user_gesture) {
    return decide_navigation(rules_, address, user_gesture);
}

Verdict AppEvents::new_window_requested(std::string_view address) { return decide_new_window(address); }

std::filesystem::path AppEvents::download_folder() { return vo::download_folder(app_.target, app_.env, app_.paths); }

void AppEvents::download_finished(const std::optional<std::string>& file, bool ok) {
    nlohmann::json payload = nlohmann::json::object();
    // A download that never got a name is reported with duong set to null instead of a path.
    payload["duong"] = file ? nlohmann::json(display_path(*file)) : nlohmann::json(nullptr);
    payload["ok"] = ok;
    app_.desktop.emit(kDownloadFinishedEvent, payload);
}

void AppEvents::web_process_ended(std::string_view window, WebProcessRecovery recovered) {
    // Only the main window's page can take the close question, so only the loss of that page voids
    // it.
    if (window == kMainWindow) void_close_question_of_lost_page(app_);
    // The update window's page is back, empty: the failure display shows in it.
    if (recovered == WebProcessRecovery::EndUpdate) abandon_startup_update(app_);
}

void AppEvents::web_sandbox_unavailable(std::string_view why) {
    // The log line gives the reason together with the executable's path.
    log_line(app_, web_sandbox_off_line(why, executable_path(app_.target, app_.args)));
}

}  // namespace vo
