#include "hostsim/base/interruption.h"

#include <signal.h>
#include <string.h>

#include <atomic>
#include <string>

namespace hostsim {

namespace {

// Lock-free, so that the handler may store it.
std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void markSignal(int sig) {
    int none = 0;
    pendingSignal.compare_exchange_strong(none, sig, std::memory_order_relaxed);
}

std::string nameOf(int sig) {
    const char *name = sigabbrev_np(sig);
    return name ? std::string("SIG") + name : "signal " + std::to_string(sig);
}

} // namespace

Interrupted::Interrupted(int signal)
    : Failure(FailureKind::Interrupted,
              "stopped by " + nameOf(signal) +
                  "; the files being written were removed, finished ones kept"),
      signal_(signal) {}

void installInterruptionHandlers() {
    struct sigaction action {};
    action.sa_handler = markSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocked write returns, and its loop checks the mark.
    // SA_RESETHAND: the second signal takes the default action.
    action.sa_flags = SA_RESETHAND;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &action, nullptr);
    }
}

int interruptingSignal() {
    return pendingSignal.load(std::memory_order_relaxed);
}

void stopIfInterrupted() {
    if (const int sig = interruptingSignal())
        throw Interrupted(sig);
}

void endByInterruptingSignal() {
    const int sig = interruptingSignal();
    if (!sig)
        return;
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace hostsim
