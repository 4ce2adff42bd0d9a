#include "hostsim/render/tile_plan.h"

#include <cmath>
#include <cstdint>

namespace hostsim {

bool tileGridFor(int width, int height, int tiles, TileGrid &grid) {
    if (width <= 0 || height <= 0 || tiles <= 0)
        return false;
    bool found = false;
    double best = 0.0;
    for (int columns = 1; columns <= tiles; ++columns) {
        if (tiles % columns != 0)
            continue;
        const int rows = tiles / columns;
        if (columns > width || rows > height)
            continue;
        // How far a cell's sides are from equal, the same for 2:1 and 1:2.
        const double aspect = (static_cast<double>(width) / columns) /
                              (static_cast<double>(height) / rows);
        const double away = std::fabs(std::log(aspect));
        if (!found || away < best) {
            grid = {columns, rows};
            best = away;
            found = true;
        }
    }
    return found;
}

namespace {

int edge(int length, int cells, int i) {
    return static_cast<int>(static_cast<std::int64_t>(i) * length / cells);
}

} // namespace

PixelWindow tileOf(int width, int height, const TileGrid &grid, int index) {
    const int column = index % grid.columns, row = index / grid.columns;
    const int x0 = edge(width, grid.columns, column), x1 = edge(width, grid.columns, column + 1);
    const int y0 = edge(height, grid.rows, row), y1 = edge(height, grid.rows, row + 1);
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace hostsim
