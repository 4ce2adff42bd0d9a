#include "hostsim/scene/tangent_layer.h"

#include <vector>

namespace hostsim {

bool objectSpaceColour(const LWMicropol &mp, const Scene *scene, GreenAxis green,
                       double colour[3]) {
    if (!scene || !mp.objID || !mp.polygon)
        return false;
    const auto *object =
        dynamic_cast<const Object *>(const_cast<Scene *>(scene)->findItem(mp.objID));
    if (!object || object->layers.empty() || !object->restTangentFrames)
        return false;
    const Mesh &mesh = object->mesh();
    const TangentFrames &frames = *object->restTangentFrames;
    if (!frames.describes(mesh))
        return false; // made for a mesh that has changed since
    const int pi = polygonIndex(mp.polygon);
    if (pi < 0 || static_cast<std::size_t>(pi) >= mesh.polygons.size())
        return false;
    const Polygon &poly = mesh.polygons[static_cast<std::size_t>(pi)];
    if (poly.uvs.size() != poly.vertices.size())
        return false;
    // The spot's weights on the polygon's corners, from the points around it.
    thread_local std::vector<double> weights; // one list per thread, not per spot
    weights.assign(poly.vertices.size(), 0.0);
    double total = 0.0;
    for (int k = 0; k < 4; ++k) {
        if (!mp.verts[k] || !(mp.weights[k] > 0.0f))
            continue;
        const int point = pointIndex(mp.verts[k]);
        for (std::size_t j = 0; j < poly.vertices.size(); ++j)
            if (poly.vertices[j] == point) {
                weights[j] += mp.weights[k];
                total += mp.weights[k];
                break;
            }
    }
    if (!(total > 0.0))
        return false;
    const SpotFrame frame = frameAt(frames, static_cast<std::size_t>(pi), weights.data());
    const float stored[3] = {static_cast<float>(colour[0]), static_cast<float>(colour[1]),
                             static_cast<float>(colour[2])};
    const auto normal = objectFromTangent(frame, normalOfColour(stored, green));
    if (!normal)
        return false;
    for (int k = 0; k < 3; ++k)
        colour[k] = ((*normal)[k] + 1.0) / 2.0;
    return true;
}

} // namespace hostsim
