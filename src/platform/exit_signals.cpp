/*
 * Implements the exit-signal scheme. main installs a recording handler and blocks the signals, so
 * later threads and children inherit the mask. Afterwards one detached thread unblocks them and
 * sleeps in pause, so a handler runs only there. ExitSignalsUnblocked lifts the block for a scope.
 */
#include "platform/exit_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace vo {
namespace {

sigset_t exit_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kExitSignals) sigaddset(&set, sig);
    return set;
}

// Written by the recording handler, which may run on any thread: nothing but a flag is safe there.
volatile std::sig_atomic_t early_exit_signal = 0;

// Only sets the flag that exit_signal_arrived_early reads.
extern "C" void record_exit_signal(int) { early_exit_signal = 1; }

}  // namespace

void block_exit_signals() {
    struct sigaction recording {};
    recording.sa_handler = record_exit_signal;
    sigemptyset(&recording.sa_mask);
    // An interrupted system call on a thread that still takes the signals resumes instead of
    // failing with EINTR.
    recording.sa_flags = SA_RESTART;
    // The handler goes in before the mask, so a signal reaching an unblocked thread is recorded
    // rather than ending the process.
    for (int sig : kExitSignals) sigaction(sig, &recording, nullptr);
    sigset_t set = exit_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool exit_signal_arrived_early() { return early_exit_signal != 0; }

void end_on_exit_signals() {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    // Defaults are restored before unblocking, so a pending signal ends the process as usual.
    for (int sig : kExitSignals) sigaction(sig, &plain, nullptr);
    sigset_t set = exit_signal_set();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void start_exit_signal_thread() {
    try {
        std::thread([] {
            sigset_t set = exit_signal_set();
            pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
            // The handler runs here and hands the request to the main loop.
            for (;;) ::pause();
        }).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "khong tao duoc luong tin hieu: %s\n", e.what());
        // Ends with status 101 without running destructors.
        std::_Exit(101);
    }
}

ExitSignalsUnblocked::ExitSignalsUnblocked() {
    sigset_t set = exit_signal_set();
    // The earlier mask is kept so the destructor restores it exactly.
    pthread_sigmask(SIG_UNBLOCK, &set, &previous_);
}

ExitSignalsUnblocked::~ExitSignalsUnblocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace vo
