// The cut of a still into pieces: every pixel in exactly one piece, pieces
// that differ by a pixel at most, and parts of a list that cover it in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hostsim/render/tile_plan.h"

using namespace hostsim;

namespace {

// How many pieces of the plan hold each pixel.
std::vector<int> coverage(const TilePlan &plan) {
    std::vector<int> seen(static_cast<size_t>(plan.width()) * static_cast<size_t>(plan.height()));
    for (size_t i = 0; i < plan.count(); ++i) {
        const PixelRect r = plan.piece(i);
        EXPECT_GT(r.width(), 0);
        EXPECT_GT(r.height(), 0);
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                ++seen[static_cast<size_t>(y) * static_cast<size_t>(plan.width()) +
                       static_cast<size_t>(x)];
    }
    return seen;
}

} // namespace

TEST(RenderTilePlan, CoversEveryPixelOnceInRowMajorOrder) {
    const std::vector<TilePlan> plans = {TilePlan(1, 1, 1, 1),
                                         TilePlan(7, 5, 7, 5),
                                         TilePlan(1920, 1080, 2, 2),
                                         TilePlan(101, 37, 3, 4),
                                         TilePlan::ofTileSize(64, 36, 32),
                                         TilePlan::ofTileSize(1920, 1080, 64),
                                         TilePlan::ofTileSize(3, 2, 64),
                                         TilePlan::ofPieceCount(1920, 1080, 15),
                                         TilePlan::ofPieceCount(1, 500, 8),
                                         TilePlan::ofPieceCount(500, 1, 8)};
    for (const TilePlan &plan : plans) {
        SCOPED_TRACE(std::to_string(plan.width()) + "x" + std::to_string(plan.height()) + " in " +
                     std::to_string(plan.columns()) + "x" + std::to_string(plan.rows()));
        const std::vector<int> seen = coverage(plan);
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
        // Row-major: the first piece is the top left, the last the bottom right,
        // and the second lies to the right of the first when there are columns.
        EXPECT_EQ(plan.piece(0).x0, 0);
        EXPECT_EQ(plan.piece(0).y0, 0);
        EXPECT_EQ(plan.piece(plan.count() - 1).x1, plan.width());
        EXPECT_EQ(plan.piece(plan.count() - 1).y1, plan.height());
        if (plan.columns() > 1) {
            EXPECT_EQ(plan.piece(1).x0, plan.piece(0).x1);
        }
        // Even: widths and heights differ by one pixel at most.
        int wMin = plan.width(), wMax = 0, hMin = plan.height(), hMax = 0;
        for (size_t i = 0; i < plan.count(); ++i) {
            wMin = std::min(wMin, plan.piece(i).width()),
            wMax = std::max(wMax, plan.piece(i).width());
            hMin = std::min(hMin, plan.piece(i).height()),
            hMax = std::max(hMax, plan.piece(i).height());
        }
        EXPECT_LE(wMax - wMin, 1);
        EXPECT_LE(hMax - hMin, 1);
    }
}

TEST(RenderTilePlan, SizesFollowTheRequest) {
    // About 64 pixels a side, the rest spread over the tiles.
    const TilePlan tiles = TilePlan::ofTileSize(1920, 1080, 64);
    EXPECT_EQ(tiles.columns(), 30);
    EXPECT_EQ(tiles.rows(), 17);
    // Near-square tiles, at least as many as asked for.
    const TilePlan parts = TilePlan::ofPieceCount(1920, 1080, 4);
    EXPECT_EQ(parts.columns(), 3);
    EXPECT_EQ(parts.rows(), 2);
    EXPECT_EQ(TilePlan::ofPieceCount(64, 64, 4).count(), 4u);
    EXPECT_GE(TilePlan::ofPieceCount(1920, 1080, 15).count(), 15u);
}

TEST(RenderTilePlan, RefusesCutsFinerThanThePixels) {
    EXPECT_THROW(TilePlan(4, 4, 5, 1), std::invalid_argument);
    EXPECT_THROW(TilePlan(4, 4, 1, 0), std::invalid_argument);
    EXPECT_THROW(TilePlan(0, 4, 1, 1), std::invalid_argument);
}

TEST(RenderTilePlan, PartsOfAListAreContiguousAndEven) {
    for (const size_t count : {size_t{0}, size_t{1}, size_t{12}, size_t{13}, size_t{510}}) {
        for (const int n : {1, 2, 4, 7, 20}) {
            SCOPED_TRACE(std::to_string(count) + " items in " + std::to_string(n) + " parts");
            size_t next = 0, shortest = count, longest = 0;
            for (int k = 1; k <= n; ++k) {
                const ItemRun run = partOf(count, k, n);
                EXPECT_EQ(run.begin, next);
                next = run.end;
                shortest = std::min(shortest, run.end - run.begin);
                longest = std::max(longest, run.end - run.begin);
            }
            EXPECT_EQ(next, count);
            EXPECT_LE(longest - shortest, 1u);
        }
    }
    EXPECT_THROW(partOf(12, 0, 4), std::invalid_argument);
    EXPECT_THROW(partOf(12, 5, 4), std::invalid_argument);
    EXPECT_THROW(partOf(12, 1, 0), std::invalid_argument);
}
