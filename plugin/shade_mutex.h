// The lock around the mesh adjacency caches.
//
// Every normal-mapped spot takes it once, for the two smoothed-normal
// requests: about a microsecond of work. A sleeping mutex hands such a short
// section from thread to thread through the kernel, which costs more than the
// section itself, so that sixteen render threads shaded fewer spots than one.
// Waiters here spin briefly on the flag, then yield, and the hand-off stays in
// user space. Sections are short and never nested, so no waiter starves for long.
#ifndef ONDLE_PLUGIN_SHADE_MUTEX_H
#define ONDLE_PLUGIN_SHADE_MUTEX_H

#include <atomic>
#include <thread>

namespace ondle {

class ShadeMutex {
public:
    void lock() noexcept {
        for (;;) {
            if (!locked_.exchange(true, std::memory_order_acquire))
                return;
            for (int spins = 0; locked_.load(std::memory_order_relaxed); ++spins) {
                if (spins < kSpinsBeforeYield)
                    relax();
                else
                    std::this_thread::yield();
            }
        }
    }

    bool try_lock() noexcept {
        return !locked_.load(std::memory_order_relaxed) &&
               !locked_.exchange(true, std::memory_order_acquire);
    }

    void unlock() noexcept { locked_.store(false, std::memory_order_release); }

private:
    static constexpr int kSpinsBeforeYield = 200;

    static void relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::atomic<bool> locked_{false};
};

} // namespace ondle

#endif
