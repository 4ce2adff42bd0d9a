// The image module's first load, asked for by several threads at once (the
// render threads of a shader that loads an image through the host's image
// service, say): one load, one table for all, of the module the build made,
// found beside the program.
#include "hostsim/io/image_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace hostsim {
namespace {

TEST(ImageLibraryConcurrency, ThreadsRacingToTheFirstLoadShareOneTable) {
    ASSERT_FALSE(imageLibraryLoaded());
    EXPECT_TRUE(std::filesystem::equivalent(imageLibraryPath(), ONDLE_IMAGE_LIBRARY_PATH))
        << imageLibraryPath();
    constexpr int kThreads = 8;
    std::vector<const OndleImageLibrary *> seen(kThreads, nullptr);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            seen[static_cast<size_t>(t)] = &imageLibrary();
        });
    for (std::thread &t : threads)
        t.join();
    ASSERT_NE(seen[0], nullptr);
    for (const OndleImageLibrary *table : seen)
        EXPECT_EQ(table, seen[0]);
    EXPECT_EQ(seen[0]->version, ONDLE_IMAGE_LIBRARY_VERSION);
    EXPECT_TRUE(imageLibraryLoaded());
    EXPECT_FALSE(imageLibraryFailure());
}

} // namespace
} // namespace hostsim
