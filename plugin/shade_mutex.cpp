#include "plugin/shade_mutex.h"

#include "plugin/shade_mutex_wait.h"

namespace ondle {

void ShadeMutex::lockContended() noexcept {
    wait<UncountedWait>();
}

void ShadeMutex::wakeOne() noexcept {
    try {
        // A waiter between its check of the word and its sleep holds the
        // sleep mutex: taking it here means the notification finds it asleep.
        const std::lock_guard<std::mutex> guard(sleepMutex_);
    } catch (...) {
        // No sleeper can be woken through a mutex the system refuses; the
        // sleepers' own check of the word still sees the release.
    }
    wake_.notify_one();
}

} // namespace ondle
