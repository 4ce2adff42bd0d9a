// The renderer's parallel loop: calls body(begin, end) over chunks of
// [0, count) on `threads` workers (0: all cores) and waits for them all.
//
// oneTBB runs it. Under the thread sanitizer the loop runs on plain
// std::threads instead: the system's TBB library is not instrumented, so the
// sanitizer cannot see how it hands work between threads and would report
// its hand-offs as races, hiding real ones in the shading code.
#ifndef HOSTSIM_RENDER_PARALLEL_H
#define HOSTSIM_RENDER_PARALLEL_H

#include <cstddef>
#include <functional>

namespace hostsim {

void parallelChunks(std::size_t count, std::size_t grain, int threads,
                    const std::function<void(std::size_t, std::size_t)> &body);

} // namespace hostsim

#endif
