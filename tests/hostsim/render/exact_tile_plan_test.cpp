// A still cut into exactly N tiles for the parts of a job: the grid whose
// cells are nearest to square, and cells that cover the image once.
#include <gtest/gtest.h>

#include <vector>

#include "hostsim/render/exact_tile_plan.h"

using namespace hostsim;

TEST(ExactTilePlan, PicksTheGridOfSquarestCells) {
    struct Case {
        int width, height, tiles;
        int columns, rows;
    };
    // Seven is prime, so 640x480 offers only two grids: 7x1 has cells of about 91x480, 5.25 times
    // as tall as wide, and 1x7 has cells of 640x69, over nine times as wide as tall, so 7x1 wins.
    const Case cases[] = {
        {640, 480, 4, 2, 2},   {1920, 1080, 4, 2, 2}, {1000, 100, 4, 4, 1},
        {100, 1000, 4, 1, 4},  {1920, 1080, 6, 3, 2}, {640, 480, 7, 7, 1},
        {480, 640, 7, 1, 7},   {16, 16, 1, 1, 1},     {3, 1, 3, 3, 1},
        {1920, 1080, 12, 4, 3},
    };
    for (const Case &c : cases) {
        const auto plan = tilePlanOfExactly(c.width, c.height, c.tiles);
        ASSERT_TRUE(plan) << c.width << "x" << c.height << " in " << c.tiles;
        EXPECT_EQ(plan->columns(), c.columns) << c.width << "x" << c.height << " in " << c.tiles;
        EXPECT_EQ(plan->rows(), c.rows) << c.width << "x" << c.height << " in " << c.tiles;
    }
}

TEST(ExactTilePlan, RefusesMoreCellsThanPixelsAllow) {
    EXPECT_FALSE(tilePlanOfExactly(2, 1, 4)); // 4x1 is too wide, 2x2 too tall
    EXPECT_FALSE(tilePlanOfExactly(5, 5, 7)); // 7 cells in one row or column
    // A zero width or a zero tile count gives an empty plan.
    EXPECT_FALSE(tilePlanOfExactly(0, 5, 1));
    EXPECT_FALSE(tilePlanOfExactly(5, 5, 0));
    // Cells of a single pixel are still allowed: 4x1 and 1x4 do not fit, which leaves 2x2.
    EXPECT_TRUE(tilePlanOfExactly(2, 2, 4));
}

TEST(ExactTilePlan, CellsCoverEveryPixelOnce) {
    // 161x91 and 7x5 do not divide evenly into their grids, so their cells differ in size; 5x5 in
    // 25 leaves one pixel a cell.
    const int sizes[][3] = {{161, 91, 4}, {7, 5, 6}, {1920, 1080, 12}, {33, 1, 11}, {5, 5, 25}};
    for (const auto &s : sizes) {
        const int width = s[0], height = s[1];
        const auto plan = tilePlanOfExactly(width, height, s[2]);
        ASSERT_TRUE(plan);
        ASSERT_EQ(plan->count(), static_cast<size_t>(s[2]));
        std::vector<int> covered(static_cast<size_t>(width) * height, 0);
        for (size_t i = 0; i < plan->count(); ++i) {
            const PixelRect w = plan->piece(i);
            // An empty piece would add nothing to the counts below, so they could not reveal it.
            ASSERT_GT(w.width(), 0);
            ASSERT_GT(w.height(), 0);
            for (int y = w.y0; y < w.y1; ++y)
                for (int x = w.x0; x < w.x1; ++x)
                    ++covered[static_cast<size_t>(y) * width + x];
        }
        // A count of 0 is a gap between pieces, 2 or more an overlap.
        for (const int c : covered)
            ASSERT_EQ(c, 1) << width << "x" << height << " in " << s[2];
    }
}
