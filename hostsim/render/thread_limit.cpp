#include "hostsim/render/thread_limit.h"

#include <OpenImageIO/imageio.h>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "hostsim/render/tsan_build.h"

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
    // Under the thread sanitizer OpenImageIO's pool is left alone: resizing it
    // starts and stops threads inside a library the sanitizer cannot see into,
    // and their hand-offs would show as races.
#ifndef HOSTSIM_TSAN
    // OpenImageIO counts the calling thread among its own: n means n - 1
    // helpers, and 1 means none. Setting it starts the pool at once, so a
    // bound of the core count or more (its default) leaves it to start when
    // it is first needed, if ever.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (threads < cores)
        OIIO::attribute("threads", threads);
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
