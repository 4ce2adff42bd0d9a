// How a still is cut into pieces that several processes render apart: a
// grid of rectangles in row-major order, and runs of a list of pieces for
// the parts of a job. A pixel's colour depends only on the pixel, so any cut
// gives the same image once the pieces are put back.
#ifndef HOSTSIM_RENDER_TILE_PLAN_H
#define HOSTSIM_RENDER_TILE_PLAN_H

#include <cstddef>
#include <stdexcept>

namespace hostsim {

// Pixels [x0, x1) x [y0, y1), rows from the top.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    std::size_t area() const {
        return static_cast<std::size_t>(width()) * static_cast<std::size_t>(height());
    }
    bool operator==(const PixelRect &o) const {
        return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
    }
};

// A width x height image as columns x rows rectangles, numbered row by row
// from the top left. Column c spans [c * width / columns, (c + 1) * width /
// columns), rows likewise, so the pieces cover every pixel once and differ
// in size by one pixel at most.
class TilePlan {
public:
    // Throws std::invalid_argument unless 1 <= columns <= width and
    // 1 <= rows <= height.
    TilePlan(int width, int height, int columns, int rows);

    // Tiles of about `tile` pixels a side (the last column and row take
    // what is left over, never less than half a tile), for handing out
    // from a counter: small enough that uneven tiles balance, large enough
    // that the hand-out costs little.
    static TilePlan ofTileSize(int width, int height, int tile);

    // About `pieces` tiles of a near-square shape: for splitting a job into
    // that many parts.
    static TilePlan ofPieceCount(int width, int height, int pieces);

    int width() const { return width_; }
    int height() const { return height_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    std::size_t count() const {
        return static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
    }
    PixelRect piece(std::size_t i) const; // i < count()

private:
    int width_, height_, columns_, rows_;
};

// The half-open run [begin, end) of `count` items that is part `k` of `n`
// (k counted from 1): the parts are contiguous, in order, and differ in
// length by one at most. Throws std::invalid_argument unless 1 <= k <= n.
struct ItemRun {
    std::size_t begin = 0, end = 0;
};
ItemRun partOf(std::size_t count, int k, int n);

} // namespace hostsim

#endif
