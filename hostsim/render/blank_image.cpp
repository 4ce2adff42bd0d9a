#include "hostsim/render/blank_image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "hostsim/base/parallel.h"

namespace hostsim {

namespace {

// Below this the faults cost less than starting the threads.
constexpr size_t kSmallImageBytes = 4u << 20;
constexpr size_t kPartBytes = 1u << 20;

// Maps the whole pages of [begin, begin + bytes) for writing, in parts on
// the threads. A system without the request leaves them to the first write.
void mapPages(void *begin, size_t bytes, int threads) {
#ifdef MADV_POPULATE_WRITE
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return;
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) / page * page;
    if (last <= first)
        return;
    const size_t parts = (last - first + kPartBytes - 1) / kPartBytes;
    parallelChunks(parts, 1, threads, [&](size_t p0, size_t p1) {
        const std::uintptr_t from = first + p0 * kPartBytes;
        const std::uintptr_t to = std::min<std::uintptr_t>(last, first + p1 * kPartBytes);
        // Only a request: when it fails, the zeroing below faults the pages in.
        (void)madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
    });
#else
    (void)begin;
    (void)bytes;
    (void)threads;
#endif
}

} // namespace

RenderImage blankImage(int width, int height, int threads) {
    if (width <= 0 || height <= 0)
        return RenderImage(width, height);
    RenderImage image;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    image.pixels.reserve(count);
    if (count * sizeof(float) >= kSmallImageBytes)
        mapPages(image.pixels.data(), count * sizeof(float), threads);
    image.pixels.resize(count, 0.f);
    image.width = width;
    image.height = height;
    return image;
}

} // namespace hostsim
