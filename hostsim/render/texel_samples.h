// Where the samples of a supersampled bake land in the UV layout: for a
// point anywhere in the map, the polygon and fan triangle under it and its
// barycentric coordinates there, by the layout's own rule (the later
// polygon wins where polygons overlap in UV, a point on a shared edge
// belongs to one side). A texel's samples may so fall on the polygon across
// an edge inside the island, where the surface continues, and the samples
// that lie outside every polygon are left out of the texel's mean.
#ifndef HOSTSIM_RENDER_TEXEL_SAMPLES_H
#define HOSTSIM_RENDER_TEXEL_SAMPLES_H

#include <cstdint>
#include <vector>

#include "hostsim/render/uv_layout.h"

namespace hostsim {

class TexelSampleFinder {
public:
    // Keeps a reference to the layout, which must outlive it.
    explicit TexelSampleFinder(const UVLayout &layout);

    // The sample at (px, py), in texels from the map's top left: sets the
    // texel's polygon, triangle and weights (not its x and y) and returns
    // true, or returns false when no polygon covers the point.
    bool find(double px, double py, UVTexel &texel) const;

private:
    const UVLayout &layout_;
    int buckets_ = 0; // across and down
    // The triangles of each square bucket of texels, in the layout's order:
    // those of bucket b at list_[start_[b] .. start_[b + 1]).
    std::vector<std::size_t> start_;
    std::vector<std::uint32_t> list_;
};

} // namespace hostsim

#endif
