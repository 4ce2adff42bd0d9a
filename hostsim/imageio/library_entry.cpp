// The image module's one exported symbol and its table.
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <thread>
#include <type_traits>

#include "hostsim/imageio/library_parts.h"

namespace ondle_imageio {

void boundThreads(int threads) noexcept {
    // OpenImageIO counts the calling thread among its own: n means n - 1
    // helpers, and 1 means none. Setting it starts the pool at once, so a
    // bound of the core count or more (its default) leaves it to start when
    // it is first needed, if ever.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    try {
        if (threads > 0 && threads < cores)
            OIIO::attribute("threads", threads);
    } catch (...) {
        // Starting the pool may fail to allocate; the library then keeps its
        // default, and nothing may unwind into the host.
    }
}

namespace {

const OndleImageLibrary table = {
    ONDLE_IMAGE_LIBRARY_VERSION,
    sizeof(OndleImageLibrary),
    boundThreads,
    openImage,
    readImage,
    closeImage,
    gifWritable,
    gifStart,
    gifAddFrame,
    gifFinish,
    gifDestroy,
    scaleRgba,
};

} // namespace

} // namespace ondle_imageio

extern "C" __attribute__((visibility("default"))) const OndleImageLibrary *
ondle_image_library(void) {
    return &ondle_imageio::table;
}

static_assert(std::is_same_v<decltype(&ondle_image_library), OndleImageLibraryEntry>,
              "the entry point is what the host looks it up as");
