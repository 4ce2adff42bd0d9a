/*
 * Pads a baked map in a fixed order: rings around the islands, then seam values, then the nearest
 * fill, all in the caller's image.
 */
#include "hostsim/render/bake_padding.h"

#include <vector>

#include "hostsim/render/edge_padding.h"
#include "hostsim/render/nearest_fill.h"
#include "hostsim/render/seam_padding.h"

namespace hostsim {

std::optional<PaddingMode> paddingModeByName(const std::string &name) {
    if (name == "edge")
        return PaddingMode::Edge;
    if (name == "adjacent")
        return PaddingMode::Adjacent;
    return std::nullopt;
}

const char *paddingModeName(PaddingMode mode) {
    return mode == PaddingMode::Edge ? "edge" : "adjacent";
}

void padBake(RenderImage &image, const Mesh &mesh, int padding, PaddingMode mode, int threads) {
    const bool all = padding == kPaddingAll;
    const int rings = all ? kPaddingRings : padding;
    std::vector<char> covered;
    if (mode == PaddingMode::Adjacent && rings > 0) {
        // The mask has to be taken before padIslands, which sets alpha to 1 on the texels it grows
        // and so makes them look shaded.
        covered.resize(image.pixels.size() / 4);
        for (size_t i = 0; i < covered.size(); ++i)
            covered[i] = image.pixels[4 * i + 3] > 0.0f;
    }
    padIslands(image, rings, threads);
    if (!covered.empty())
        padAcrossSeams(image, covered, mesh, rings, threads);
    // Runs last, because it leaves no empty texel for rings to grow into.
    if (all)
        fillFromNearest(image, threads);
}

} // namespace hostsim
