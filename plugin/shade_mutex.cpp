#include "plugin/shade_mutex.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include "plugin/shade_lock_stats.h"

#if defined(ONDLE_SHADE_LOCK_STATS)
#include <time.h>
#endif

namespace ondle {

namespace {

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

#if defined(ONDLE_SHADE_LOCK_STATS)
std::uint64_t threadCpuNanos() noexcept {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(t.tv_nsec);
}

// Counts one contended lock() and the CPU time it used, on every way out.
struct WaitCount {
    std::uint64_t start = threadCpuNanos();
    WaitCount() { shadeLockStats.waits.fetch_add(1, std::memory_order_relaxed); }
    ~WaitCount() {
        shadeLockStats.waitCpuNanos.fetch_add(threadCpuNanos() - start, std::memory_order_relaxed);
    }
};
#endif

} // namespace

void ShadeMutex::lockContended() noexcept {
#if defined(ONDLE_SHADE_LOCK_STATS)
    const WaitCount count;
#endif
    for (int spins = 0; spins < kSpinsBeforeYield; ++spins) {
        relax();
        if (try_lock())
            return;
    }
    const auto yieldStart = std::chrono::steady_clock::now();
    do {
        std::this_thread::yield();
        if (try_lock())
            return;
    } while (std::chrono::steady_clock::now() - yieldStart < kYieldBeforeSleep);

    try {
        // Marking the word "held, with sleepers" takes the lock when it is
        // free; otherwise the holder's unlock will wake a sleeper. A woken
        // waiter marks it again, since others may still sleep.
        while (state_.exchange(kSleepers, std::memory_order_acquire) != kFree) {
#if defined(ONDLE_SHADE_LOCK_STATS)
            shadeLockStats.sleeps.fetch_add(1, std::memory_order_relaxed);
#endif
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
