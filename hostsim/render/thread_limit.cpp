#include "hostsim/render/thread_limit.h"

#include <OpenImageIO/imageio.h>
#include <oneapi/tbb/global_control.h>

#include <atomic>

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
    // OpenImageIO counts the calling thread among its own: n means n - 1
    // helpers, and 1 means none.
    OIIO::attribute("threads", threads);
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
