/*
 * Takes SIGTERM and SIGINT synchronously: blocking and waiting share one set, because sigwait
 * needs its signals blocked beforehand.
 */
#include "server/daemon/ShutdownSignals.h"

#include <pthread.h>
#include <signal.h>

namespace server {
namespace {

sigset_t ShutdownSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

void BlockShutdownSignals() {
    const sigset_t set = ShutdownSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int WaitForShutdownSignal() {
    const sigset_t set = ShutdownSet();
    int signal = 0;
    // sigwait returns an error number, not -1; any failure just waits again.
    while (sigwait(&set, &signal) != 0) {
    }
    return signal;
}

// Returns string literals, so the pointer stays valid.
const char* SignalName(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        default: return "a signal";
    }
}

}  // namespace server
