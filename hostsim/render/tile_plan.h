// How one image is split into rectangular tiles for separate renders: a grid
// of columns and rows whose cells are as near to square as the count allows,
// with cell edges at whole pixels (cell i of n over a length L spans
// i * L / n to (i + 1) * L / n). A pixel's value does not depend on which
// tile renders it, so the tiles put together are the whole image.
#ifndef HOSTSIM_RENDER_TILE_PLAN_H
#define HOSTSIM_RENDER_TILE_PLAN_H

namespace hostsim {

// A rectangle of an image's pixels, from its top-left corner.
struct PixelWindow {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelWindow &o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

struct TileGrid {
    int columns = 1, rows = 1;
    int tiles() const { return columns * rows; }
};

// The grid of exactly `tiles` cells for a width x height image whose cells
// come closest to square; none when no grid of that many cells fits (more
// columns than pixels across, or more rows than down).
bool tileGridFor(int width, int height, int tiles, TileGrid &grid);

// Cell `index` (0 at the top left, row by row) of the grid.
PixelWindow tileOf(int width, int height, const TileGrid &grid, int index);

} // namespace hostsim

#endif
