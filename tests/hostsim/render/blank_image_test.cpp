// A bake's blank image: the image of zeros a new RenderImage is, however
// large, on any number of threads.
#include <gtest/gtest.h>

#include "hostsim/render/blank_image.h"

using namespace hostsim;

TEST(RenderBlankImage, IsANewImageOfZeros) {
    struct Case {
        int width, height;
    };
    // Small enough to be zeroed alone, and large enough to be mapped in
    // parts first, with a last part that is not whole.
    for (const Case c : {Case{1, 1}, Case{7, 3}, Case{1031, 1187}}) {
        for (int threads : {1, 3}) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " on " +
                         std::to_string(threads));
            const RenderImage blank = blankImage(c.width, c.height, threads);
            const RenderImage fresh(c.width, c.height);
            EXPECT_EQ(blank.width, c.width);
            EXPECT_EQ(blank.height, c.height);
            EXPECT_TRUE(blank.pixels == fresh.pixels);
        }
    }
}
