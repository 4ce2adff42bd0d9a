// Normal maps in the tangent space of a mesh's UV layout: the per-texel
// step that writes a bake in tangent space, and the conversion of a whole
// map between tangent and object space. Both read the frame at a texel
// centre as the packages read it (hostsim/scene/tangent_space.h), in the
// fan triangle of the polygon the texel lies in.
#ifndef HOSTSIM_RENDER_TANGENT_MAPS_H
#define HOSTSIM_RENDER_TANGENT_MAPS_H

#include <memory>
#include <optional>
#include <string>

#include "hostsim/render/renderer.h"
#include "hostsim/scene/image.h"
#include "hostsim/scene/tangent_space.h"

namespace hostsim {

enum class MapSpace { Object, Tangent };
std::optional<MapSpace> mapSpaceByName(const std::string &name); // "object" or "tangent"

// Re-encodes a bake's object-space normal colour, (n + 1) / 2, in the
// tangent frame at the texel. A texel whose frame has no volume becomes the
// flat (0.5, 0.5, 1). The frames must be those of the mesh the bake lays out.
TexelEncode tangentSpaceEncode(std::shared_ptr<const TangentFrames> frames, const Mesh &mesh,
                               GreenAxis green);

struct ConversionReport {
    long texels = 0;    // texels of the mesh's UV layout
    long unchanged = 0; // of those, the ones whose frame turned nothing (kept as they were)
};

// The map (square, one texel per texel of the mesh's UV layout at its
// size) turned into `to` space from the other one. Every covered texel is
// converted, with alpha 1; the rest is padded from them by `padding`
// texels as a bake pads, and transparent black beyond. Throws
// std::runtime_error for a map that is not square or a mesh without UVs.
RenderImage convertNormalMap(const Image &map, const Mesh &mesh, const TangentFrames &frames,
                             MapSpace to, GreenAxis green, int padding, int threads,
                             ConversionReport *report = nullptr);

} // namespace hostsim

#endif
