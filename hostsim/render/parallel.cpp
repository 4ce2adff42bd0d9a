/*
 * Splits an index range into chunks and runs a callback on them, through a TBB arena or, in a
 * thread-sanitizer build, through threads that claim chunks from one shared atomic counter. Either
 * way the call returns only when the work has ended, and an exception thrown by the callback comes
 * out in the caller. Chunks run in no fixed order, so the callback must not depend on one.
 */
#include "hostsim/render/parallel.h"

#include "hostsim/render/thread_limit.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define HOSTSIM_PLAIN_THREADS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HOSTSIM_PLAIN_THREADS 1
#endif
#endif

#ifndef HOSTSIM_PLAIN_THREADS
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#endif

namespace hostsim {

void parallelChunks(std::size_t count, std::size_t grain, int threads,
                    const std::function<void(std::size_t, std::size_t)> &body) {
    // A grain of 0 would leave the shared counter below standing still, and blocked_range needs a
    // positive one.
    grain = std::max<std::size_t>(grain, 1);
#ifndef HOSTSIM_PLAIN_THREADS
    // More workers than cores are never granted (TBB says so on standard
    // error each time), so a larger request asks for the cores.
    const int cores = tbb::info::default_concurrency();
    tbb::task_arena arena(threads > 0 ? std::min(threads, cores) : tbb::task_arena::automatic);
    arena.execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, count, grain),
            [&](const tbb::blocked_range<std::size_t> &r) { body(r.begin(), r.end()); });
    });
#else
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const int limit = threadLimit();
    const std::size_t workers = threads > 0 ? static_cast<std::size_t>(threads)
                                : limit > 0 ? static_cast<std::size_t>(limit)
                                            : hardware;
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto work = [&] {
        try {
            for (;;) {
                // With count 10 and grain 4 the claims begin at 0, 4 and 8, the last cut to 8..10;
                // a claim of 12 ends its worker.
                const std::size_t begin = next.fetch_add(grain);
                if (begin >= count)
                    return;
                body(begin, std::min(count, begin + grain));
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
            next.store(count); // the others stop at their next chunk
        }
    };
    std::vector<std::thread> pool;
    // From 1, since the calling thread is a worker too.
    for (std::size_t i = 1; i < workers; ++i)
        pool.emplace_back(work);
    work();
    for (std::thread &t : pool)
        t.join();
    // Only after the joins: destroying a thread that is still joinable ends the program.
    if (failure)
        std::rethrow_exception(failure);
#endif
}

} // namespace hostsim
