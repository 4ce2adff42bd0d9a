/*
 * Tries every divisor of the tile count as a number of columns and keeps the grid with the
 * squarest cells.
 */
#include "hostsim/render/exact_tile_plan.h"

#include <cmath>

namespace hostsim {

std::optional<TilePlan> tilePlanOfExactly(int width, int height, int tiles) {
    if (width <= 0 || height <= 0 || tiles <= 0)
        return std::nullopt;
    std::optional<TilePlan> best;
    double bestAway = 0.0;
    for (int columns = 1; columns <= tiles; ++columns) {
        if (tiles % columns != 0)
            continue;
        const int rows = tiles / columns;
        if (columns > width || rows > height)
            continue;
        // How far a cell's sides are from equal, the same for 2:1 and 1:2.
        const double aspect =
            (static_cast<double>(width) / columns) / (static_cast<double>(height) / rows);
        // For 200 x 100 in 2 tiles, one column gives aspect 4 and two give 1, whose logarithm is
        // 0, so two win.
        const double away = std::fabs(std::log(aspect));
        // On a tie the fewer columns stay.
        if (!best || away < bestAway) {
            best = TilePlan(width, height, columns, rows);
            bestAway = away;
        }
    }
    return best;
}

} // namespace hostsim
