// A still cut into exactly N tiles, for the N parts of a job (render
// --part K/N): of the grids of columns x rows = N that fit the image, the
// one whose cells come closest to square. TilePlan::ofPieceCount picks a
// grid of about N tiles; a job's parts need the count itself.
#ifndef HOSTSIM_RENDER_EXACT_TILE_PLAN_H
#define HOSTSIM_RENDER_EXACT_TILE_PLAN_H

#include <optional>

#include "hostsim/render/tile_plan.h"

namespace hostsim {

// None when no grid of `tiles` cells fits (more columns than pixels across,
// or more rows than down).
std::optional<TilePlan> tilePlanOfExactly(int width, int height, int tiles);

} // namespace hostsim

#endif
