// The renderer's parallel loop: calls body(begin, end) over chunks of
// [0, count) on `threads` workers (0: all cores) and waits for them all.
//
// oneTBB runs it, in every build. Under the thread sanitizer the loop tells
// the sanitizer how the uninstrumented TBB library hands work between
// threads, and sanitizers/tsan.supp leaves out the reports from TBB's own
// frames, so that races in the bodies are found on the real scheduler.
#ifndef HOSTSIM_BASE_PARALLEL_H
#define HOSTSIM_BASE_PARALLEL_H

#include <cstddef>
#include <functional>

namespace hostsim {

void parallelChunks(std::size_t count, std::size_t grain, int threads,
                    const std::function<void(std::size_t, std::size_t)> &body);

} // namespace hostsim

#endif
