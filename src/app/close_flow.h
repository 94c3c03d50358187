#pragma once
// Closing without silently killing open browser profiles: every close and exit request is
// decided here; a quit always stops the runner first and ends with status 0.
#include <cstdint>
#include <string>

#include "app/commands.h"

namespace vo {

struct App;

// What the page has to do with the close question within this time.
inline constexpr int kCloseQuestionSeconds = 6;

// True when a close or exit may go through now; false holds it back (a question to the runner
// and maybe the page is then under way on a thread of its own).
bool decide_close(App& app);

// Body of the handshake thread: asks the runner, then quits or puts the question to the page.
void close_handshake(App& app);

// Quits once: hides the main window, stops the runner on a thread of its own and exits with 0.
void quit_app(App& app);

// The main window's page is gone (its web process ended and it was reloaded or replaced): a
// question that page had taken goes with it, since no page will ever answer it, and the next
// close asks again. A question not taken yet is left to the handshake's own wait.
void void_close_question_of_lost_page(App& app);

// The shell is ending: keep-awake gives back the desktop session's lock and switches no more,
// and the runner is stopped (which waits for it, unless a stop ran already).
void stop_runner_for_exit(App& app);

// Restarts the shell: no close question, the runner stopped, a new instance started.
void restart_shell(App& app);

// Command xin_dong_nhan: the page has taken the close question.
CommandReply cmd_close_question_taken(App& app, const nlohmann::json& args);
// Command dong_app: the page's answer; dong true quits, false stays.
CommandReply cmd_close_answer(App& app, const nlohmann::json& args);
// Command khoi_dong_lai: restarts the shell; never replies.
CommandReply cmd_restart(App& app, const nlohmann::json& args);

}  // namespace vo
