// What ShadeLock costs, counted only in the instrumented module that the
// benchmarks load (plugin/shade_hold.h counts; the counters live in
// plugin/export/shade_lock_stats_export.cpp); the shipped module has none
// of it.
#ifndef ONDLE_PLUGIN_SHADE_LOCK_STATS_H
#define ONDLE_PLUGIN_SHADE_LOCK_STATS_H

#include <time.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "math/cache_line.h"

namespace ondle {

struct alignas(kCacheLineBytes) ShadeLockStats {
    // The evaluations' holds, counted by the holder while it holds the lock.
    std::atomic<std::uint64_t> holds{0};
    std::atomic<std::uint64_t> heldNanos{0};
    // The waiters: how often a lock() did not get the lock at once, the
    // CPU time those calls used before they got it, and how often a waiter
    // went to sleep.
    std::atomic<std::uint64_t> waits{0};
    std::atomic<std::uint64_t> waitCpuNanos{0};
    std::atomic<std::uint64_t> sleeps{0};

    void reset() noexcept {
        for (auto *counter : {&holds, &heldNanos, &waits, &waitCpuNanos, &sleeps})
            counter->store(0, std::memory_order_relaxed);
    }
};

extern ShadeLockStats shadeLockStats;

// A wait of ShadeMutex::lockCounted, counted with the CPU time it used, on
// every way out, and each of its sleeps.
class CountedShadeWait {
public:
    CountedShadeWait() noexcept { shadeLockStats.waits.fetch_add(1, std::memory_order_relaxed); }
    ~CountedShadeWait() {
        shadeLockStats.waitCpuNanos.fetch_add(threadCpuNanos() - start_, std::memory_order_relaxed);
    }
    CountedShadeWait(const CountedShadeWait &) = delete;
    CountedShadeWait &operator=(const CountedShadeWait &) = delete;
    void sleeping() const noexcept {
        shadeLockStats.sleeps.fetch_add(1, std::memory_order_relaxed);
    }

private:
    static std::uint64_t threadCpuNanos() noexcept {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u +
               static_cast<std::uint64_t>(t.tv_nsec);
    }
    std::uint64_t start_ = threadCpuNanos();
};

} // namespace ondle

// The instrumented module exports this beside _mod_descrip.
extern "C" {
typedef ondle::ShadeLockStats *OndleShadeLockStatsFunc();
}

#endif
