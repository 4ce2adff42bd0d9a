// The padding of a baked map, as the bake settings ask for it: rings grown
// around the islands (hostsim/render/edge_padding.h), across seams the
// surface's own values (hostsim/render/seam_padding.h), and for `all` every
// texel left over from the nearest one (hostsim/render/nearest_fill.h).
#ifndef HOSTSIM_RENDER_BAKE_PADDING_H
#define HOSTSIM_RENDER_BAKE_PADDING_H

#include <optional>
#include <string>

#include "hostsim/render/renderer.h"

namespace hostsim {

std::optional<PaddingMode> paddingModeByName(const std::string &name);
const char *paddingModeName(PaddingMode mode);

// Pads the size x size map of the mesh's UV layout that a bake shaded
// (alpha above 0 where it shaded): `padding` rings (kPaddingAll: the
// default's rings, then every texel), in the mode asked for.
void padBake(RenderImage &image, const Mesh &mesh, int padding, PaddingMode mode, int threads);

} // namespace hostsim

#endif
