// What the command orders of a worker and what the worker sends back, piece
// by piece: the records before a message's data.
#ifndef HOSTSIM_CLI_WORKERS_PIECES_H
#define HOSTSIM_CLI_WORKERS_PIECES_H

#include <cstdint>

#include "hostsim/render/renderer.h"
#include "hostsim/render/tile_plan.h"

namespace hostsim::workers {

struct PieceOrder {
    std::int32_t posed = 0; // a frame of a range: pose the scene at `frame` first
    std::int32_t frame = 0;
    PixelRect rect;         // a render's rectangle
    std::int32_t part = 0;  // a bake's part of its texel list, from 1 ...
    std::int32_t parts = 0; // ... of this many
};

// Followed by a render's RGBA floats of the rectangle, row by row, or a
// bake's `texels` positions (y * size + x, 32 bits), their RGBA floats and,
// for a projection, one outcome byte each.
struct PieceResult {
    double minimum = 0.0, maximum = 0.0; // the input pass's values seen
    std::int64_t spots = 0;
    std::int64_t texels = 0;
};

inline InputRange rangeOf(const PieceResult &r) {
    return {r.minimum, r.maximum, r.spots};
}

// Both ranges together.
inline InputRange mergedRange(const InputRange &a, const InputRange &b) {
    if (!a.spots)
        return b;
    if (!b.spots)
        return a;
    return {a.minimum < b.minimum ? a.minimum : b.minimum,
            a.maximum > b.maximum ? a.maximum : b.maximum, a.spots + b.spots};
}

} // namespace hostsim::workers

#endif
