#include "hostsim/render/tile_plan.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace hostsim {

namespace {

// Split point i of `length` into `parts`, in 64 bits so that large images
// do not overflow.
int splitAt(int length, int parts, int i) {
    return static_cast<int>(static_cast<long long>(length) * i / parts);
}

// How many pieces of about `tile` fit into `length`, at least one; a rest
// under half a tile joins the last piece.
int piecesAlong(int length, int tile) {
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(length) / tile)));
}

} // namespace

TilePlan::TilePlan(int width, int height, int columns, int rows)
    : width_(width), height_(height), columns_(columns), rows_(rows) {
    if (width < 1 || height < 1 || columns < 1 || rows < 1 || columns > width || rows > height)
        throw std::invalid_argument("a " + std::to_string(width) + "x" + std::to_string(height) +
                                    " image cannot be cut into " + std::to_string(columns) + "x" +
                                    std::to_string(rows) + " tiles");
}

TilePlan TilePlan::ofTileSize(int width, int height, int tile) {
    tile = std::max(1, tile);
    return TilePlan(width, height, std::min(width, piecesAlong(width, tile)),
                    std::min(height, piecesAlong(height, tile)));
}

TilePlan TilePlan::ofPieceCount(int width, int height, int pieces) {
    pieces = std::max(1, pieces);
    // Columns in proportion to the width, so that the tiles come out near
    // square; the rows then make up the count.
    const double aspect = static_cast<double>(width) / height;
    int columns = static_cast<int>(std::lround(std::sqrt(pieces * aspect)));
    columns = std::clamp(columns, 1, std::min(width, pieces));
    int rows = (pieces + columns - 1) / columns;
    rows = std::clamp(rows, 1, height);
    return TilePlan(width, height, columns, rows);
}

PixelRect TilePlan::piece(std::size_t i) const {
    const int c = static_cast<int>(i % static_cast<std::size_t>(columns_));
    const int r = static_cast<int>(i / static_cast<std::size_t>(columns_));
    return {splitAt(width_, columns_, c), splitAt(height_, rows_, r),
            splitAt(width_, columns_, c + 1), splitAt(height_, rows_, r + 1)};
}

ItemRun partOf(std::size_t count, int k, int n) {
    if (n < 1 || k < 1 || k > n)
        throw std::invalid_argument("part " + std::to_string(k) + " of " + std::to_string(n) +
                                    " does not exist (parts count from 1 to their number)");
    const auto at = [&](int i) {
        return static_cast<std::size_t>(static_cast<unsigned long long>(count) *
                                        static_cast<unsigned>(i) / static_cast<unsigned>(n));
    };
    return {at(k - 1), at(k)};
}

} // namespace hostsim
