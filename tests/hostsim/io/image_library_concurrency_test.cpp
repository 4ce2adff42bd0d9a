// The image module's first load, asked for by several threads at once (the
// render threads of a shader that loads an image through the host's image
// service, say): one load, one table for all, of the module the build made,
// found beside the program.
#include "hostsim/io/image_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/support/start_together.h"

namespace hostsim {
namespace {

TEST(ImageLibraryConcurrency, ThreadsRacingToTheFirstLoadShareOneTable) {
    ASSERT_FALSE(imageLibraryLoaded());
    EXPECT_TRUE(std::filesystem::equivalent(imageLibraryPath(), ONDLE_IMAGE_LIBRARY_PATH))
        << imageLibraryPath();
    constexpr int kThreads = 8;
    std::vector<const OndleImageLibrary *> seen(kThreads, nullptr);
    ondletest::startTogether(kThreads,
                             [&](int t) { seen[static_cast<size_t>(t)] = &imageLibrary(); });
    ASSERT_NE(seen[0], nullptr);
    for (const OndleImageLibrary *table : seen)
        EXPECT_EQ(table, seen[0]);
    EXPECT_EQ(seen[0]->version, ONDLE_IMAGE_LIBRARY_VERSION);
    EXPECT_TRUE(imageLibraryLoaded());
    EXPECT_FALSE(imageLibraryFailure());
}

} // namespace
} // namespace hostsim
