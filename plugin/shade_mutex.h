// The lock around the mesh adjacency caches: a lock word that waiters spin
// on, then yield on, then sleep behind (a "spin-then-park" mutex, as a
// futex-based mutex is, with a condition variable for the park).
//
// Every normal-mapped spot takes it once, for the host calls of its two
// smoothed-normal requests: well under a microsecond. A sleeping mutex hands
// such a short section from thread to thread through the kernel, which costs
// more than the section itself, so that sixteen render threads shaded fewer
// spots than one. Waiters here first spin briefly on the lock word, then
// yield, and the hand-off stays in user space.
//
// An object's first request builds its whole adjacency cache under the lock
// (two scans of the host's mesh; a third of a second for a million quads).
// Yielding through that would keep every other render thread busy for
// nothing, so a waiter that has yielded for a while goes to sleep, and the
// unlock that sees sleepers wakes one. The lock word sits on a cache line of
// its own: it is written at every take and every release.
//
// The invariant: the word is kFree only when no thread holds the lock, and
// it is kSleepers whenever a waiter may be asleep or about to sleep (a
// waiter marks it so before it sleeps, and checks it again under the sleep
// mutex), so the unlock that frees a word it found kSleepers wakes one, and
// no sleeper is left behind a free lock.
#ifndef ONDLE_PLUGIN_SHADE_MUTEX_H
#define ONDLE_PLUGIN_SHADE_MUTEX_H

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "math/cache_line.h"

namespace ondle {

// What a wait is told: nothing. (The benchmarks' instrumented module hands
// lockCounted a type that counts; see plugin/shade_hold.h.) A WaitCount is
// made when a lock() must wait, told of each sleep, and ended when the
// waiter holds the lock.
struct UncountedWait {
    void sleeping() const noexcept {}
};

class alignas(kCacheLineBytes) ShadeMutex {
public:
    void lock() noexcept {
        if (!take())
            lockContended();
    }

    // lock(), with a WaitCount made for a wait (plugin/shade_mutex_wait.h
    // holds the waiting, for the file that instantiates this).
    template <typename WaitCount> void lockCounted() noexcept {
        if (!take())
            wait<WaitCount>();
    }

    bool try_lock() noexcept {
        int expected = kFree;
        return state_.load(std::memory_order_relaxed) == kFree &&
               state_.compare_exchange_strong(expected, kLocked, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }

    void unlock() noexcept {
        if (state_.exchange(kFree, std::memory_order_release) == kSleepers)
            wakeOne();
    }

private:
    // The lock word: free, held, or held while a waiter may be asleep (the
    // unlock must then wake one).
    static constexpr int kFree = 0, kLocked = 1, kSleepers = 2;

    // The uncontended take: one compare-and-swap.
    bool take() noexcept {
        int expected = kFree;
        return state_.compare_exchange_strong(expected, kLocked, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }

    void lockContended() noexcept; // wait<UncountedWait>()
    template <typename WaitCount> void wait() noexcept;
    void wakeOne() noexcept;

    std::atomic<int> state_{kFree};
    // Touched only by sleepers and by the unlocks that wake them.
    alignas(kCacheLineBytes) std::mutex sleepMutex_;
    std::condition_variable wake_;
};

} // namespace ondle

#endif
