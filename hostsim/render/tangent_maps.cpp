/*
 * Moves normal colours between object and tangent space, one texel at a time. Each texel's
 * fan-triangle weights give the frame there, and convertTexel() decodes the colour, turns the
 * normal through that frame and encodes it again. tangentSpaceEncode() wraps this step for a
 * running bake, while convertNormalMap() applies it to a finished map in parallel and then pads
 * the islands.
 */
#include "hostsim/render/tangent_maps.h"

#include <atomic>
#include <stdexcept>
#include <vector>

#include "hostsim/base/parallel.h"
#include "hostsim/render/edge_padding.h"
#include "hostsim/render/uv_layout.h"

namespace hostsim {

namespace {

// The frame at a texel centre, from its weights in its fan triangle.
SpotFrame texelFrame(const TangentFrames &frames, const Mesh &mesh, const UVTexel &texel) {
    thread_local std::vector<double> weights; // one list per thread, not per texel
    const std::size_t polygon = static_cast<std::size_t>(texel.polygon);
    texel.weightsInto(weights, mesh.polygons[polygon].vertices.size());
    return frameAt(frames, polygon, weights.data());
}

// One texel's colour from `from` space into the other; false where the
// frame turns it into nothing.
bool convertTexel(const SpotFrame &frame, MapSpace to, GreenAxis green, float *rgb) {
    // The green axis applies only to the tangent-space side, so it goes to the encoder here and to
    // the decoder below. On failure rgb is left untouched, which convertNormalMap() relies on.
    if (to == MapSpace::Tangent) {
        const auto t = tangentFromObject(frame, normalOfColour(rgb));
        if (!t)
            return false;
        colourOf(*t, rgb, green);
        return true;
    }
    const auto n = objectFromTangent(frame, normalOfColour(rgb, green));
    if (!n)
        return false;
    colourOf(*n, rgb);
    return true;
}

void checkFrames(const TangentFrames &frames, const Mesh &mesh) {
    // `first` has one entry per polygon and one more: 100 polygons need 101.
    if (frames.first.size() != mesh.polygons.size() + 1)
        throw std::runtime_error("the tangent frames belong to another mesh");
}

} // namespace

std::optional<MapSpace> mapSpaceByName(const std::string &name) {
    if (name == "object")
        return MapSpace::Object;
    if (name == "tangent")
        return MapSpace::Tangent;
    return std::nullopt;
}

TexelEncode tangentSpaceEncode(std::shared_ptr<const TangentFrames> frames, const Mesh &mesh,
                               GreenAxis green) {
    checkFrames(*frames, mesh);
    // The function shares ownership of the frames but only refers to the mesh, which must outlive
    // it.
    return [frames, &mesh, green](const UVTexel &texel, float *rgba) {
        if (!convertTexel(texelFrame(*frames, mesh, texel), MapSpace::Tangent, green, rgba))
            colourOf({0, 0, 1}, rgba, green);
    };
}

RenderImage convertNormalMap(const Image &map, const Mesh &mesh, const TangentFrames &frames,
                             MapSpace to, GreenAxis green, int padding, int threads,
                             ConversionReport *report) {
    if (map.width != map.height || map.width <= 0)
        throw std::runtime_error("the map is " + std::to_string(map.width) + " x " +
                                 std::to_string(map.height) +
                                 " texels; a UV layout is laid out on a square map");
    if (!mesh.hasUVs())
        throw std::runtime_error("the mesh has no UVs to lay the map out on");
    checkFrames(frames, mesh);
    const int size = map.width;
    // The layout takes a single size for both directions, hence the square map required above.
    const UVLayout texels(mesh, size, threads);
    RenderImage out(size, size);
    std::atomic<long> unchanged{0};
    parallelChunks(texels.size(), 4096, threads, [&](std::size_t begin, std::size_t end) {
        // Counted per chunk and added once at its end, so that workers do not contend for the
        // atomic at every texel.
        long kept = 0;
        for (std::size_t i = begin; i != end; ++i) {
            const UVTexel t = texels.texel(i);
            const auto px = map.pixel(t.x, t.y);
            float *o = out.at(t.x, t.y);
            // Copied before the conversion, which works in place: a texel whose frame fails keeps
            // the map's colour, with alpha 1.
            o[0] = px[0], o[1] = px[1], o[2] = px[2], o[3] = 1.0f;
            if (!convertTexel(texelFrame(frames, mesh, t), to, green, o))
                ++kept;
        }
        unchanged += kept;
    });
    // Only after all chunks are done, since padding takes its colours from converted texels.
    padIslands(out, padding, threads);
    if (report) {
        report->texels = static_cast<long>(texels.size());
        report->unchanged = unchanged.load();
    }
    return out;
}

} // namespace hostsim
