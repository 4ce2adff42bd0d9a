// One bound on every pool of threads the stand-in host runs: oneTBB's (the
// tile loops, the PNG encoder's bands, and Embree's hierarchy builds, which
// run on it), Embree's device, OpenImageIO's own pool in the image module,
// and OpenEXR's, which the EXR encoder sizes from the bound before each
// write. Without it each library starts as many threads as there are cores,
// whatever the render was asked for, and a "one thread" run is not one.
#ifndef HOSTSIM_BASE_THREAD_LIMIT_H
#define HOSTSIM_BASE_THREAD_LIMIT_H

#include <memory>

namespace hostsim {

// Holds the bound for the process while it lives (one at a time; the
// command line makes one for the whole run). 0 leaves the libraries'
// defaults. OpenImageIO, which the image module loads on first need, takes
// the bound when it is loaded under it, and keeps it after it ends.
class ThreadLimit {
public:
    explicit ThreadLimit(int threads);
    ~ThreadLimit();
    ThreadLimit(const ThreadLimit &) = delete;
    ThreadLimit &operator=(const ThreadLimit &) = delete;

private:
    struct Control;
    std::unique_ptr<Control> control_;
};

// The bound in force, 0 for none: what a new Embree device is configured
// with, and what the EXR encoder sizes OpenEXR's pool by.
int threadLimit();

// A pool that lives above this floor (the image module's, which
// hostsim/io/image_library.h bounds) hears of every bound a ThreadLimit sets
// and of its end (0), except under the thread sanitizer. One listener; a new
// one replaces the last.
using ThreadLimitListener = void (*)(int threads);
void onThreadLimitChange(ThreadLimitListener tell);

} // namespace hostsim

#endif
