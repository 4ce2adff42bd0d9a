// One evaluation's hold of ShadeLock, around the host calls of its two
// smoothed-normal requests; the one place that takes the lock. In the
// benchmarks' instrumented module (its copy of plugin/evaluate.cpp is built
// with ONDLE_SHADE_LOCK_STATS) it also counts the hold and its length, and
// the waits, their CPU time and their sleeps; the lock itself counts
// nothing.
#ifndef ONDLE_PLUGIN_SHADE_HOLD_H
#define ONDLE_PLUGIN_SHADE_HOLD_H

#include "plugin/shade_mutex.h"

#if defined(ONDLE_SHADE_LOCK_STATS)
#include <chrono>

#include "plugin/shade_lock_stats.h"
#include "plugin/shade_mutex_wait.h"
#endif

namespace ondle {

class ShadeHold {
public:
    explicit ShadeHold(ShadeMutex &mutex) noexcept : mutex_(mutex) {
#if defined(ONDLE_SHADE_LOCK_STATS)
        mutex_.lockCounted<CountedShadeWait>();
        start_ = std::chrono::steady_clock::now();
#else
        mutex_.lock();
#endif
    }
    ~ShadeHold() {
#if defined(ONDLE_SHADE_LOCK_STATS)
        const auto held = std::chrono::steady_clock::now() - start_;
        // Only the holder writes these: a load and a store are enough.
        auto &s = shadeLockStats;
        s.holds.store(s.holds.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        s.heldNanos.store(
            s.heldNanos.load(std::memory_order_relaxed) +
                static_cast<std::uint64_t>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(held).count()),
            std::memory_order_relaxed);
#endif
        mutex_.unlock();
    }
    ShadeHold(const ShadeHold &) = delete;
    ShadeHold &operator=(const ShadeHold &) = delete;

private:
    ShadeMutex &mutex_;
#if defined(ONDLE_SHADE_LOCK_STATS)
    std::chrono::steady_clock::time_point start_;
#endif
};

} // namespace ondle

#endif
