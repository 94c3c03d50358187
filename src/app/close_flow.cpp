/*
 * Runs the close handshake through close_question in the shared state: 0 means no question, 1
 * means asked and waiting for the page, 2 means taken by the page. decide_close starts at most one
 * handshake thread, through a 0-to-1 compare-exchange. If the runner reports no open profiles, the
 * handshake quits at once. Otherwise it asks the page and quits if the question is still at 1
 * after kCloseQuestionSeconds. The quitting flag lets quit_app run only once, and restart_shell
 * sets it too, so later close requests go straight through.
 */
#include "app/close_flow.h"

#include "app/app.h"
#include "app/placement.h"
#include "core/desktop.h"
#include "core/page_events.h"
#include "runner/runner_link.h"

namespace vo {
namespace {

// Both zero and kNoCount mean that no open profile is known.
bool is_count(uint64_t n) { return n != 0 && n != kNoCount; }

}  // namespace

bool decide_close(App& app) {
    if (app.state.quitting.load()) return true;
    // A question is open already (asked, or taken by the page): nothing more to start.
    if (app.state.close_question.load() != 0) return false;
    // Nothing known to be open: the window goes at once, the runner is asked behind it.
    if (!is_count(app.state.open_profiles.load())) app.desktop.hide_window(kMainWindow);
    // The one guard against two handshakes: only the caller that moves 0 to 1 starts one.
    uint8_t none = 0;
    if (!app.state.close_question.compare_exchange_strong(none, 1)) return false;
    app.desktop.start_thread("close-handshake", [&app] { close_handshake(app); });
    return false;
}

void close_handshake(App& app) {
    auto began = app.clock.now_steady();
    // A runner that gives no answer counts as zero open profiles, so the shell quits without
    // asking the page.
    uint64_t count = app.runner.alive().value_or(0);
    if (is_count(count)) {
        show_main_window(app);
        app.desktop.emit(kCloseQuestionEvent, count);
        app.clock.sleep_for(std::chrono::seconds(kCloseQuestionSeconds));
        // Still 1 after the wait means the page never took the question and never answered it,
        // since taking it sets 2 and answering sets 0.
        if (app.state.close_question.load() == 1) {
            log_line(app, "giao dien khong tra loi hoi dong - dong em");
            quit_app(app);
        }
        return;
    }
    long long ms = whole_millis(app.clock.now_steady() - began);
    log_line(app, "bam dong: khong con ho so mo (hoi may chay " + std::to_string(ms) + " ms) - thoat");
    // Reset before quitting, so that a stale question cannot hold back a later close.
    app.state.close_question.store(0);
    quit_app(app);
}

void quit_app(App& app) {
    // exchange returns the old value, so only the first caller goes on and the runner is stopped
    // once.
    if (app.state.quitting.exchange(true)) return;
    app.desktop.hide_window(kMainWindow);
    app.desktop.start_thread("quit", [&app] {
        stop_runner_for_exit(app);
        app.desktop.exit(0);
    });
}

void void_close_question_of_lost_page(App& app) {
    uint8_t taken = 2;
    app.state.close_question.compare_exchange_strong(taken, 0);
}

void stop_runner_for_exit(App& app) {
    app.runner.keep_awake().end();
    app.runner.stop();
}

void restart_shell(App& app) {
    // Setting quitting makes any close or exit request during the restart pass at once in
    // decide_close.
    app.state.quitting.store(true);
    stop_runner_for_exit(app);
    app.desktop.restart();
}

CommandReply cmd_close_question_taken(App& app, const nlohmann::json&) {
    app.state.close_question.store(2);
    return CommandReply::ok();
}

CommandReply cmd_close_answer(App& app, const nlohmann::json& args) {
    app.state.close_question.store(0);
    if (arg(args, "dong").value_or(false).get<bool>()) quit_app(app);
    return CommandReply::ok();
}

CommandReply cmd_restart(App& app, const nlohmann::json&) {
    restart_shell(app);
    return CommandReply::none();
}

}  // namespace vo
