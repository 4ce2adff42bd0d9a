#include "hostsim/base/parallel.h"

#include <algorithm>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "hostsim/base/tsan_build.h"

#ifdef HOSTSIM_TSAN
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace hostsim {

namespace {

// Under the thread sanitizer: the order that oneTBB guarantees, told to the
// sanitizer, which cannot see it because the system's TBB library is not
// instrumented. The scheduler hands each copy of the loop's body from the
// thread that made it to the thread that runs it, and the loop returns only
// once every chunk is done. Chunks that run at the same time stay unordered,
// so a race between them is still found.
#ifdef HOSTSIM_TSAN
void handOver(const void *at) {
    __tsan_release(const_cast<void *>(at));
}
void takeOver(const void *at) {
    __tsan_acquire(const_cast<void *>(at));
}
#else
void handOver(const void *) {}
void takeOver(const void *) {}
#endif

using Body = std::function<void(std::size_t, std::size_t)>;

// What oneTBB copies into its tasks: the body and where chunks report that
// they are done. Every copy is handed over from its maker, and taken over
// (by its own address, before anything in it is read) by its user; its
// memory, which TBB's pool gives to the next task, is handed over when it
// goes and taken over when it is made.
class ChunkTask {
public:
    ChunkTask(const Body &body, const char *done) : body_((takeOver(this), &body)), done_(done) {
        handOver(this);
    }
    ChunkTask(const ChunkTask &other)
        : body_((takeOver(this), takeOver(&other), other.body_)), done_(other.done_) {
        handOver(this);
    }
    ~ChunkTask() { handOver(this); }
    ChunkTask &operator=(const ChunkTask &) = delete;

    void operator()(const tbb::blocked_range<std::size_t> &r) const {
        takeOver(this);
        (*body_)(r.begin(), r.end());
        handOver(done_);
    }

private:
    const Body *body_;
    const char *done_;
};

} // namespace

void parallelChunks(std::size_t count, std::size_t grain, int threads, const Body &body) {
    grain = std::max<std::size_t>(grain, 1);
    const char done = 0; // one per loop, so that loops on different threads stay unordered
    const ChunkTask task(body, &done);
    // More workers than cores are never granted (TBB says so on standard
    // error each time), so a larger request asks for the cores.
    const int cores = tbb::info::default_concurrency();
    tbb::task_arena arena(threads > 0 ? std::min(threads, cores) : tbb::task_arena::automatic);
    arena.execute(
        [&] { tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, grain), task); });
    takeOver(&done);
}

} // namespace hostsim
