#include "hostsim/render/thread_limit.h"

#include <OpenImageIO/imageio.h>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <thread>

// Under the thread sanitizer OpenImageIO's pool is left alone: resizing it
// starts and stops threads inside a library the sanitizer cannot see into,
// and their hand-offs would show as races.
#if defined(__SANITIZE_THREAD__)
#define HOSTSIM_UNSEEN_POOLS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HOSTSIM_UNSEEN_POOLS 1
#endif
#endif

namespace hostsim {

namespace {

std::atomic<int> currentLimit{0};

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
#ifndef HOSTSIM_UNSEEN_POOLS
    // OpenImageIO counts the calling thread among its own: n means n - 1
    // helpers, and 1 means none. It starts its pool at once, so a bound
    // above the core count gets no more than the cores.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    OIIO::attribute("threads", std::min(threads, cores));
#endif
    currentLimit.store(threads, std::memory_order_relaxed);
}

ThreadLimit::~ThreadLimit() {
    if (control_)
        currentLimit.store(0, std::memory_order_relaxed);
}

int threadLimit() {
    return currentLimit.load(std::memory_order_relaxed);
}

} // namespace hostsim
