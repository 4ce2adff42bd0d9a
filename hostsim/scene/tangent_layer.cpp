/*
 * Turns the colour of a tangent-space normal map into an object-space one, in place. The spot
 * comes as up to four weighted points while the frames are stored per polygon corner, so the
 * weights are first moved from points to corners. frameAt blends the corner frames with them, and
 * the colour is decoded, turned through the blended frame and packed again. The colour is written
 * last, once nothing can fail any more.
 */
#include "hostsim/scene/tangent_layer.h"

#include <algorithm>
#include <vector>

namespace hostsim {

bool objectSpaceColour(const LWMicropol &mp, const Object &object, GreenAxis green,
                       double colour[3]) {
    if (!mp.polygon || object.layers.empty() || !object.restTangentFrames)
        return false;
    const Mesh &mesh = object.mesh();
    const TangentFrames &frames = *object.restTangentFrames;
    if (!frames.describes(mesh))
        return false; // made for a mesh that has changed since
    const int pi = polygonIndex(mp.polygon);
    if (pi < 0 || static_cast<std::size_t>(pi) >= mesh.polygons.size())
        return false;
    const Polygon &poly = mesh.polygons[static_cast<std::size_t>(pi)];
    if (poly.uvs.size() != poly.vertices.size())
        return false;
    // The spot's weights on the polygon's corners, from the points around
    // it: on the stack for the polygons of nearly every mesh.
    constexpr std::size_t kOnStack = 8;
    double local[kOnStack];
    thread_local std::vector<double> heap; // one list per thread, not per spot
    double *weights = local;
    if (poly.vertices.size() > kOnStack) {
        heap.resize(poly.vertices.size());
        weights = heap.data();
    }
    // Neither buffer starts at zero: local is uninitialised and the thread's list can still hold
    // weights of earlier spots, so corners that match none of the spot's points depend on this.
    std::fill(weights, weights + poly.vertices.size(), 0.0);
    double total = 0.0;
    for (int k = 0; k < 4; ++k) {
        if (!mp.verts[k] || !(mp.weights[k] > 0.0f))
            continue;
        const int point = pointIndex(mp.verts[k]);
        // A point that occurs twice in the polygon is credited to its first corner alone, so its
        // weight is not counted double.
        for (std::size_t j = 0; j < poly.vertices.size(); ++j)
            if (poly.vertices[j] == point) {
                weights[j] += mp.weights[k];
                total += mp.weights[k];
                break;
            }
    }
    if (!(total > 0.0))
        return false;
    const SpotFrame frame = frameAt(frames, static_cast<std::size_t>(pi), weights);
    const float stored[3] = {static_cast<float>(colour[0]), static_cast<float>(colour[1]),
                             static_cast<float>(colour[2])};
    const auto normal = objectFromTangent(frame, normalOfColour(stored, green));
    if (!normal)
        return false;
    // Packs -1..1 into 0..1: a normal of (0, 0, 1) becomes (0.5, 0.5, 1).
    for (int k = 0; k < 3; ++k)
        colour[k] = ((*normal)[k] + 1.0) / 2.0;
    return true;
}

} // namespace hostsim
