// --threads N bounds every pool the stand-in host starts, not only the tile
// loop: oneTBB's workers, OpenImageIO's pool (in the image module, loaded on
// first need) and the Embree device.
#include "hostsim/base/thread_limit.h"

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <dirent.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "hostsim/base/parallel.h"
#include "hostsim/io/image_library.h"
#include "hostsim/render/ray_scene.h"
#include "hostsim/scene/mesh_builders.h"

namespace hostsim {
namespace {

int liveThreads() {
    int n = 0;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (const dirent *entry = readdir(dir))
            n += entry->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

// The threads that ran some chunk of a loop over many small chunks.
std::set<std::thread::id> loopThreads(int threads) {
    std::mutex mutex;
    std::set<std::thread::id> seen;
    parallelChunks(20000, 1, threads, [&](size_t, size_t) {
        volatile double sink = 0;
        for (int i = 0; i < 2000; ++i)
            sink = sink + i;
        std::lock_guard<std::mutex> lock(mutex);
        seen.insert(std::this_thread::get_id());
    });
    return seen;
}

TEST(ThreadLimit, BoundsTheLoopsOpenImageIOAndTheThreadsTheProcessStarts) {
    if (std::thread::hardware_concurrency() < 4)
        GTEST_SKIP() << "needs at least four cores to tell a bound from the default";
    Scene scene;
    Object &box = scene.addObject("Box");
    box.layers.push_back(makeBox());
    // Counted before oneTBB, Embree or OpenImageIO have started any thread.
    const int before = liveThreads();
    {
        const ThreadLimit limit(2);
        EXPECT_EQ(threadLimit(), 2);
        // The image module, loaded under the bound, hands it to OpenImageIO
        // (this program links the same OpenImageIO, and so sees its state).
        ASSERT_FALSE(imageLibraryLoaded());
        imageLibrary();
#if !defined(__SANITIZE_THREAD__) // the thread sanitizer's build leaves OpenImageIO alone
        int oiioThreads = 0;
        ASSERT_TRUE(OIIO::getattribute("threads", oiioThreads));
        EXPECT_EQ(oiioThreads, 2);
#endif
        // "All cores" (0) now means the bound.
        EXPECT_LE(loopThreads(0).size(), 2u);

        // A ray scene builds its hierarchy on the bounded pools too.
        RayScene rays(scene);
        rays.update(0.0);
        // At most one helper each for oneTBB and OpenImageIO beside this
        // thread. OpenImageIO starts its pool at full size before it takes
        // the bound, and the threads it then stops take a moment to go.
        int live = liveThreads();
        for (int wait = 0; wait < 200 && live > before + 2; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            live = liveThreads();
        }
        EXPECT_LE(live, before + 2);
    }
    EXPECT_EQ(threadLimit(), 0);
#if !defined(__SANITIZE_THREAD__) // where TBB is kept to one thread for good
    EXPECT_GT(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism), 2u)
        << "the bound must end with its holder";
#endif
}

#if !defined(__SANITIZE_THREAD__)
// The other order: a bound made once the module is loaded reaches it at
// once, and one that ended before the load is not applied by it.
TEST(ThreadLimit, ReachesAnImageModuleLoadedBeforeItAndNotOneLoadedAfterIt) {
    if (std::thread::hardware_concurrency() < 4)
        GTEST_SKIP() << "needs at least four cores to tell a bound from the default";
    int defaultThreads = 0;
    ASSERT_TRUE(OIIO::getattribute("threads", defaultThreads));
    { const ThreadLimit ended(2); }
    imageLibrary();
    int oiioThreads = 0;
    ASSERT_TRUE(OIIO::getattribute("threads", oiioThreads));
    EXPECT_EQ(oiioThreads, defaultThreads);
    const ThreadLimit limit(3);
    ASSERT_TRUE(OIIO::getattribute("threads", oiioThreads));
    EXPECT_EQ(oiioThreads, 3);
}
#endif

TEST(ThreadLimit, ZeroLeavesTheDefaults) {
    const ThreadLimit none(0);
    EXPECT_EQ(threadLimit(), 0);
}

} // namespace
} // namespace hostsim
