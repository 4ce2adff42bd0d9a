// ShadeMutex from many threads: mutual exclusion through short holds (the
// spin and yield hand-off) and through long ones (waiters asleep), and
// waiters that sleep through a long hold instead of burning their cores.
#include "plugin/shade_mutex.h"

#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using ondle::ShadeMutex;

namespace {

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

} // namespace

TEST(ShadeMutexConcurrency, ExcludesThroughShortAndLongHolds) {
    ShadeMutex mutex;
    long counter = 0; // written only under the lock: a race here is a broken lock
    constexpr int kThreads = 8, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const std::lock_guard<ShadeMutex> lock(mutex);
                ++counter;
                // Now and then a hold long enough to send the others to sleep.
                if (t == 0 && i % 500 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds);
    EXPECT_TRUE(mutex.try_lock()) << "free once everyone is done";
    mutex.unlock();
}

TEST(ShadeMutexConcurrency, WaitersSleepThroughALongHold) {
    ShadeMutex mutex;
    constexpr int kWaiters = 6;
    const auto hold = std::chrono::milliseconds(300);
    std::atomic<int> started{0}, done{0};
    std::vector<double> cpu(kWaiters, 0.0);
    mutex.lock();
    std::vector<std::thread> waiters;
    for (int w = 0; w < kWaiters; ++w)
        waiters.emplace_back([&, w] {
            started.fetch_add(1);
            const double before = threadCpuSeconds();
            mutex.lock();
            cpu[static_cast<std::size_t>(w)] = threadCpuSeconds() - before;
            mutex.unlock();
            done.fetch_add(1);
        });
    while (started.load() < kWaiters)
        std::this_thread::yield();
    std::this_thread::sleep_for(hold);
    EXPECT_EQ(done.load(), 0) << "nobody passes a held lock";
    mutex.unlock();
    for (auto &th : waiters)
        th.join();
    EXPECT_EQ(done.load(), kWaiters) << "every sleeper is woken";
    // Yielding all along would cost each waiter most of the hold.
    for (int w = 0; w < kWaiters; ++w)
        EXPECT_LT(cpu[static_cast<std::size_t>(w)],
                  0.1 * std::chrono::duration<double>(hold).count())
            << "waiter " << w;
}
