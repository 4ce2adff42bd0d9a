// What ShadeLock costs, counted only in the instrumented module that the
// benchmarks load (built with ONDLE_SHADE_LOCK_STATS); the shipped module
// has none of it.
#ifndef ONDLE_PLUGIN_SHADE_LOCK_STATS_H
#define ONDLE_PLUGIN_SHADE_LOCK_STATS_H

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

#if defined(ONDLE_SHADE_LOCK_STATS)
inline ShadeLockStats shadeLockStats;
#endif

} // namespace ondle

// The instrumented module exports this beside _mod_descrip.
extern "C" {
typedef ondle::ShadeLockStats *OndleShadeLockStatsFunc();
}

#endif
