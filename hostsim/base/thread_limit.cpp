#include "hostsim/base/thread_limit.h"

#include <oneapi/tbb/global_control.h>

#include <atomic>

#include "hostsim/base/tsan_build.h"

namespace hostsim {

namespace {

std::atomic<int> currentLimit{0};
std::atomic<ThreadLimitListener> listener{nullptr};

// Not called under the thread sanitizer (see the constructor).
[[maybe_unused]] void tellListener(int threads) {
    if (ThreadLimitListener tell = listener.load(std::memory_order_acquire))
        tell(threads);
}

} // namespace

struct ThreadLimit::Control {
    explicit Control(int threads)
        : parallelism(tbb::global_control::max_allowed_parallelism,
                      static_cast<std::size_t>(threads)) {}
    tbb::global_control parallelism;
};

ThreadLimit::ThreadLimit(int threads) {
    if (threads <= 0)
        return;
    control_ = std::make_unique<Control>(threads);
    // Under the thread sanitizer OpenImageIO's pool is left alone: resizing it
    // starts and stops threads inside a library the sanitizer cannot see into,
    // and their hand-offs would show as races. Elsewhere the image module
    // takes the bound now, or when it is loaded, if ever.
#ifndef HOSTSIM_TSAN
    tellListener(threads);
#endif
    currentLimit.store(threads, std::memory_order_relaxed);
}

ThreadLimit::~ThreadLimit() {
    if (!control_)
        return;
#ifndef HOSTSIM_TSAN
    tellListener(0); // not applied by a later load
#endif
    currentLimit.store(0, std::memory_order_relaxed);
}

void onThreadLimitChange(ThreadLimitListener tell) {
    listener.store(tell, std::memory_order_release);
}

int threadLimit() {
    return currentLimit.load(std::memory_order_relaxed);
}

} // namespace hostsim
