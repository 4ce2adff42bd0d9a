// A range's part is a run of its frames, given as a range of its own: the
// largest range is split without a list of its ten million frames.
#include <gtest/gtest.h>

#include "hostsim/cli/render_part.h"

namespace hostsim {
namespace {

TEST(CliRenderPart, ARangesPartIsARunOfItsFramesWithItsStep) {
    struct Case {
        FrameRange range;
        PartSpec part;
        int first, last;
        std::size_t count;
    };
    const Case cases[] = {
        {{0, 9, 1}, {1, 3}, 0, 2, 3}, // the later runs the longer
        {{0, 9, 1}, {3, 3}, 6, 9, 4},
        {{1, 20, 3}, {2, 2}, 10, 19, 4}, // 1 4 7 | 10 13 16 19; 20 is off the step
        {{0, 9999999, 1}, {100000, 100000}, 9999900, 9999999, 100},
        {{5, 5, 1}, {1, 1}, 5, 5, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.range.first) + "-" + std::to_string(c.range.last) + "x" +
                     std::to_string(c.range.step) + " part " + std::to_string(c.part.index) + "/" +
                     std::to_string(c.part.count));
        const FrameRange run = framesOfPart(c.range, c.part);
        EXPECT_EQ(run.at(0), c.first);
        EXPECT_EQ(run.at(run.count() - 1), c.last);
        EXPECT_EQ(run.count(), c.count);
        EXPECT_EQ(run.step, c.range.step);
    }
    EXPECT_THROW(framesOfPart({0, 2, 1}, {1, 4}), PartError);
}

} // namespace
} // namespace hostsim
