#include "hostsim/render/rest_tangent_frames.h"

#include <vector>

#include "hostsim/render/spot_builder.h"

namespace hostsim {

namespace {

// The host's smooth normal at every corner, one spot builder per surface as
// a render makes them, from the positions the object's mesh renders.
std::vector<std::vector<Vec3>> cornerNormals(const Scene &scene, const Object &object) {
    Scene &s = const_cast<Scene &>(scene); // surfaceByName only looks
    const Mesh &mesh = object.mesh();
    std::vector<const Surface *> surfaces;
    std::vector<std::unique_ptr<SpotBuilder>> builders;
    std::vector<std::vector<Vec3>> normals(mesh.polygons.size());
    for (std::size_t p = 0; p < mesh.polygons.size(); ++p) {
        const Surface *surface = s.surfaceByName(mesh.polygons[p].surface, object.name);
        std::size_t b = 0;
        while (b < surfaces.size() && surfaces[b] != surface)
            ++b;
        if (b == surfaces.size()) {
            surfaces.push_back(surface);
            builders.push_back(std::make_unique<SpotBuilder>(object, surface));
        }
        for (std::size_t i = 0; i < mesh.polygons[p].vertices.size(); ++i)
            normals[p].push_back(builders[b]->vertexNormal(static_cast<int>(p), static_cast<int>(i)));
    }
    return normals;
}

} // namespace

std::shared_ptr<const TangentFrames> restTangentFrames(const Scene &scene, const Object &object) {
    const Mesh &mesh = object.mesh();
    if (mesh.otherPositions.empty())
        return std::make_shared<const TangentFrames>(
            makeTangentFrames(mesh, cornerNormals(scene, object)));
    // The spot builders smooth the pose that renders: hand them the rest
    // pose on an object of its own.
    Object rest;
    rest.name = object.name;
    rest.motion = object.motion;
    rest.normals = object.normals;
    rest.layers.push_back(mesh);
    rest.layers[0].otherPositions.clear();
    return std::make_shared<const TangentFrames>(makeTangentFrames(mesh, cornerNormals(scene, rest)));
}

void prepareTangentLayers(Scene &scene) {
    if (!scene.tangentSpaceLayers)
        return;
    for (auto &object : scene.objects) {
        if (object->layers.empty() || !object->mesh().hasUVs())
            continue;
        object->restTangentFrames = restTangentFrames(scene, *object);
    }
}

} // namespace hostsim
