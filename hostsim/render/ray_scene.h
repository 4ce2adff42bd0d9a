// The renderer's view of the scene's geometry: every object's mesh in world
// space (deformed pose) at one time, fan-triangulated into one Embree scene,
// with the map from each triangle back to its polygon and, per surface of the
// object, the spot builder that fills the shader access record of a hit.
#ifndef HOSTSIM_RENDER_RAY_SCENE_H
#define HOSTSIM_RENDER_RAY_SCENE_H

#include <embree3/rtcore.h>

#include <memory>
#include <optional>
#include <vector>

#include "hostsim/render/corner_normals.h"
#include "hostsim/render/spot_builder.h"

#include "hostsim/scene/scene.h"

namespace hostsim {

// One fan triangle of a polygon: corners 0, k, k + 1 of the polygon.
struct FanTriangle {
    int polygon;
    int corner1; // k; corner 2 is k + 1
};

struct WorldMesh {
    Object *object = nullptr;
    Mat3 worldFromObject{};
    Mat3 objectFromWorld{};
    Vec3 position{};                  // the object's origin in the world
    std::vector<Vec3> worldPositions; // per point, deformed pose
    std::vector<Vec3> faceNormals;    // per polygon, world space, unit (zero when degenerate)
    std::vector<Surface *> surfaces;  // per polygon, null when the tag names none
    std::vector<int> builderOf;       // per polygon, index into builders
    std::unique_ptr<CornerNormals> cornerNormals;       // made on request: keepCornerNormals
    std::vector<std::unique_ptr<SpotBuilder>> builders; // one per surface of the object
    std::vector<const Surface *> builderSurfaces;       // the surface of each builder
    std::vector<FanTriangle> triangles;                 // Embree primitive index -> polygon
    std::vector<int> firstTriangle; // per polygon, its first fan triangle (-1: none)
};

struct RayHit {
    int mesh = -1;     // index into RayScene::meshes()
    int triangle = -1; // fan triangle of that mesh
    double t = 0.0;
    double u = 0.0, v = 0.0; // weights of corners k and k + 1; corner 0 has 1 - u - v
};

class RayScene {
public:
    // With `only`, the geometry is that one object's alone.
    explicit RayScene(Scene &scene, const Object *only = nullptr);
    ~RayScene();
    RayScene(const RayScene &) = delete;
    RayScene &operator=(const RayScene &) = delete;

    // Builds the geometry for a time; a call with the time already built is free.
    void update(double time);
    double time() const { return time_; }

    std::optional<RayHit> intersect(const Vec3 &origin, const Vec3 &direction, double tNear,
                                    double tFar) const;
    bool occluded(const Vec3 &origin, const Vec3 &direction, double tNear, double tFar) const;

    const std::vector<WorldMesh> &meshes() const { return meshes_; }
    int meshOf(const Object *object) const; // -1 when the object has no geometry here
    // The smooth normal of every polygon corner of a mesh, made once (on
    // `threads` workers) and from then on read by the mesh's spot builders.
    // For a caller about to shade nearly every polygon many times over;
    // call it before the mesh is shared among threads.
    const CornerNormals &keepCornerNormals(int mesh, int threads);
    Scene &scene() const { return scene_; }

private:
    void build();
    void release();

    Scene &scene_;
    const Object *only_ = nullptr;
    double time_ = 0.0;
    bool built_ = false;
    RTCDevice device_ = nullptr;
    RTCScene rtcScene_ = nullptr;
    std::vector<WorldMesh> meshes_;
};

// Newell's normal of a polygon, unit, or zero when it has no area.
Vec3 polygonNormal(const std::vector<Vec3> &positions, const std::vector<int> &vertices);

} // namespace hostsim

#endif
