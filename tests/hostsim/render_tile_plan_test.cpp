// The split of a still into tiles: the grid whose cells are nearest to
// square, and cells that cover the image once, whatever the sizes.
#include <gtest/gtest.h>

#include <vector>

#include "hostsim/render/tile_plan.h"

using namespace hostsim;

TEST(TilePlan, PicksTheGridOfSquarestCells) {
    struct Case {
        int width, height, tiles;
        int columns, rows;
    };
    const Case cases[] = {
        {640, 480, 4, 2, 2},   {1920, 1080, 4, 2, 2}, {1000, 100, 4, 4, 1},
        {100, 1000, 4, 1, 4},  {1920, 1080, 6, 3, 2}, {640, 480, 7, 7, 1},
        {480, 640, 7, 1, 7},   {16, 16, 1, 1, 1},     {3, 1, 3, 3, 1},
        {1920, 1080, 12, 4, 3},
    };
    for (const Case &c : cases) {
        TileGrid grid;
        ASSERT_TRUE(tileGridFor(c.width, c.height, c.tiles, grid))
            << c.width << "x" << c.height << " in " << c.tiles;
        EXPECT_EQ(grid.columns, c.columns) << c.width << "x" << c.height << " in " << c.tiles;
        EXPECT_EQ(grid.rows, c.rows) << c.width << "x" << c.height << " in " << c.tiles;
    }
}

TEST(TilePlan, RefusesMoreCellsThanPixelsAllow) {
    TileGrid grid;
    EXPECT_FALSE(tileGridFor(2, 1, 4, grid)); // 4x1 is too wide, 2x2 too tall
    EXPECT_FALSE(tileGridFor(5, 5, 7, grid)); // 7 cells in one row or column
    EXPECT_FALSE(tileGridFor(0, 5, 1, grid));
    EXPECT_FALSE(tileGridFor(5, 5, 0, grid));
    EXPECT_TRUE(tileGridFor(2, 2, 4, grid));
}

TEST(TilePlan, CellsCoverEveryPixelOnce) {
    const int sizes[][3] = {{161, 91, 4}, {7, 5, 6}, {1920, 1080, 12}, {33, 1, 11}, {5, 5, 25}};
    for (const auto &s : sizes) {
        const int width = s[0], height = s[1];
        TileGrid grid;
        ASSERT_TRUE(tileGridFor(width, height, s[2], grid));
        ASSERT_EQ(grid.tiles(), s[2]);
        std::vector<int> covered(static_cast<size_t>(width) * height, 0);
        for (int i = 0; i < grid.tiles(); ++i) {
            const PixelWindow w = tileOf(width, height, grid, i);
            ASSERT_GT(w.width, 0);
            ASSERT_GT(w.height, 0);
            for (int y = w.y; y < w.y + w.height; ++y)
                for (int x = w.x; x < w.x + w.width; ++x)
                    ++covered[static_cast<size_t>(y) * width + x];
        }
        for (const int c : covered)
            ASSERT_EQ(c, 1) << width << "x" << height << " in " << s[2];
    }
}
