// Edge padding of a baked map: the covered texels (alpha above 0) grown
// outwards, so that filtering at the edges of UV islands reads no
// background.
#ifndef HOSTSIM_RENDER_EDGE_PADDING_H
#define HOSTSIM_RENDER_EDGE_PADDING_H

#include "hostsim/render/renderer.h"

namespace hostsim {

// Up to `passes` rings: in each, every uncovered texel with a covered one
// among its eight neighbours becomes the mean of those (neighbours summed
// row by row, left to right, in float) with alpha 1, all from the image as
// the last ring left it. Stops early when a ring adds nothing. Runs on
// `threads` workers (0: all cores).
void padIslands(RenderImage &image, int passes, int threads);

} // namespace hostsim

#endif
