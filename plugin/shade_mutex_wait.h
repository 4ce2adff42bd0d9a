// ShadeMutex's waiting: spin, then yield, then sleep (plugin/shade_mutex.h
// gives the algorithm and its invariant). A header so that the one file
// that counts waits can make its own copy of it with a counting WaitCount;
// the shipped lock uses the copy in shade_mutex.cpp, which counts nothing.
#ifndef ONDLE_PLUGIN_SHADE_MUTEX_WAIT_H
#define ONDLE_PLUGIN_SHADE_MUTEX_WAIT_H

#include <chrono>
#include <thread>

#include "plugin/shade_mutex.h"

namespace ondle {

namespace shade_wait {

// About a microsecond of pauses: most holds end within that.
constexpr int kSpinsBeforeYield = 200;
// Yielding keeps the hand-off in user space through the waits that a full
// queue of render threads behind short holds makes (tens of microseconds);
// a hold much longer than those is a cache build or a holder that lost its
// core, and the waiter sleeps instead of burning a core on it.
constexpr std::chrono::microseconds kYieldBeforeSleep{200};

inline void relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace shade_wait

template <typename WaitCount> [[gnu::always_inline]] inline void ShadeMutex::wait() noexcept {
    const WaitCount count;
    for (int spins = 0; spins < shade_wait::kSpinsBeforeYield; ++spins) {
        shade_wait::relax();
        if (try_lock())
            return;
    }
    const auto yieldStart = std::chrono::steady_clock::now();
    do {
        std::this_thread::yield();
        if (try_lock())
            return;
    } while (std::chrono::steady_clock::now() - yieldStart < shade_wait::kYieldBeforeSleep);

    try {
        // Marking the word "held, with sleepers" takes the lock when it is
        // free; otherwise the holder's unlock will wake a sleeper. A woken
        // waiter marks it again, since others may still sleep.
        while (state_.exchange(kSleepers, std::memory_order_acquire) != kFree) {
            count.sleeping();
            std::unique_lock<std::mutex> guard(sleepMutex_);
            // Checked under the sleep mutex, which the waking unlock takes
            // after it has freed the word: no wake-up is missed.
            while (state_.load(std::memory_order_relaxed) == kSleepers)
                wake_.wait(guard);
        }
    } catch (...) {
        // The system refused the sleep mutex: keep yielding instead.
        while (!try_lock())
            std::this_thread::yield();
    }
}

} // namespace ondle

#endif
