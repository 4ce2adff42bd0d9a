// Padding across UV seams. Where an island's edge is a seam (the mesh edge
// has a polygon on the other side, laid elsewhere in the UV layout), the
// padding beyond it shows what the surface has across the edge: a padded
// texel finds its place on the far polygon by unfolding that polygon about
// the edge into the near polygon's UV layout, and reads the bake there, in
// the far polygon's own island. A filtered lookup that straddles the seam
// then sees the surface go on instead of the island's edge held still.
#ifndef HOSTSIM_RENDER_SEAM_PADDING_H
#define HOSTSIM_RENDER_SEAM_PADDING_H

#include <vector>

#include "hostsim/render/renderer.h"
#include "hostsim/scene/scene.h"

namespace hostsim {

// `covered` holds, per texel (row by row from the top), whether the bake
// shaded it. Every padded texel (not covered, alpha above 0) whose nearest
// island edge within `band` texels is a seam of the mesh's UV layout gets
// the bake's colour across that edge: bilinear over the covered texels
// around its place in the far polygon's island. Texels nearest to an open
// border (no polygon across), or whose place across finds no covered texel,
// keep what they hold. The image is size x size of the mesh's UVs. Runs on
// `threads` workers (0: all cores), the same at every thread count.
void padAcrossSeams(RenderImage &image, const std::vector<char> &covered, const Mesh &mesh,
                    int band, int threads);

} // namespace hostsim

#endif
