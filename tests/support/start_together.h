// Threads that meet in the code under test: each starts, waits until all
// are running, then runs its part; the call returns when all are done.
#ifndef ONDLE_TESTS_SUPPORT_START_TOGETHER_H
#define ONDLE_TESTS_SUPPORT_START_TOGETHER_H

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace ondletest {

// Runs body(0) ... body(threads - 1), each on a thread of its own, started
// together.
inline void startTogether(int threads, const std::function<void(int)> &body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < threads)
                std::this_thread::yield();
            body(t);
        });
    for (std::thread &thread : pool)
        thread.join();
}

} // namespace ondletest

#endif
