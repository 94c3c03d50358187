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

}  // namespace

void block_exit_signals() {
    sigset_t set = exit_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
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
        std::_Exit(101);
    }
}

ExitSignalsUnblocked::ExitSignalsUnblocked() {
    sigset_t set = exit_signal_set();
    pthread_sigmask(SIG_UNBLOCK, &set, &previous_);
}

ExitSignalsUnblocked::~ExitSignalsUnblocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace vo
