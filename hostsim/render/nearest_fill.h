// The last step of `--padding all`: every texel that neither the bake nor
// its padding reached takes the colour of the nearest one that they did
// (Euclidean distance between texel centres), so that no texel of the map
// is left meaningless for a package that ignores alpha or a mip level that
// averages far beyond an island.
#ifndef HOSTSIM_RENDER_NEAREST_FILL_H
#define HOSTSIM_RENDER_NEAREST_FILL_H

#include "hostsim/render/renderer.h"

namespace hostsim {

// Texels with alpha 0 take the RGB of the nearest texel with alpha above 0
// and alpha 1 (between texels at the same distance the choice is fixed,
// whatever the thread count). Nothing changes in an image without such a texel. Exact, in
// time linear in the texels (a distance transform that keeps its sites,
// columns then rows), on `threads` workers (0: all cores), the same at
// every thread count.
void fillFromNearest(RenderImage &image, int threads);

} // namespace hostsim

#endif
