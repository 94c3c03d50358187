#pragma once
// The signals that ask the shell to end (a terminal's Ctrl+C and hang-up, a session's or service
// manager's TERM) reach every process of the shell's group, WebKit's helpers included; a helper
// killed while WebKit launches it takes the whole shell down before the close flow can ask
// anything. So no thread of the shell takes them but one that does nothing else, and every
// process started from the others, WebKit's helpers among them, starts with them blocked: the
// helpers end with the shell, never before it. The shell's own children (the runner, tools, the
// system's link handler) start with no signal blocked.
#include <csignal>

namespace vo {

// The signals in question.
inline constexpr int kExitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Blocks them in the calling thread. Call first thing in main, so that every later thread
// inherits the mask. A thread that a library started before main (WebKit's allocator starts one
// while it loads) still takes them: until the close flow's handler is installed, one that arrives
// there is only recorded, instead of ending the process at once.
void block_exit_signals();

// True when one of them arrived before the close flow's handler replaced the recording one.
// Ask right after installing that handler: a later signal goes to the handler.
bool exit_signal_arrived_early();

// A process that only hands its arguments over ends on them as any program does: default
// actions, unblocked in the calling thread.
void end_on_exit_signals();

// Starts the one thread that takes them. Their handler must be installed (GLib's, through
// g_unix_signal_add) before, or a signal would end the process at once.
void start_exit_signal_thread();

// Unblocks them in the calling thread for as long as this lives: a child started from this
// thread meanwhile gets no blocked signal. The handler must be installed.
class ExitSignalsUnblocked {
public:
    ExitSignalsUnblocked();
    ~ExitSignalsUnblocked();
    ExitSignalsUnblocked(const ExitSignalsUnblocked&) = delete;
    ExitSignalsUnblocked& operator=(const ExitSignalsUnblocked&) = delete;

private:
    sigset_t previous_;
};

}  // namespace vo
