// The stand-in host's scene model: items (objects with their meshes, lights,
// cameras, bones), surfaces and the scene-wide settings. Host handles given to
// the plug-in are addresses of these records (items, surfaces) or indices
// counted from 1 (points and polygons of a mesh).
#ifndef HOSTSIM_SCENE_SCENE_H
#define HOSTSIM_SCENE_SCENE_H

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/types.h"
#include "hostsim/scene/normal_rule.h"

namespace hostsim {

using Vec3 = std::array<double, 3>;
using Vec3f = std::array<float, 3>;
using Mat3 = std::array<double, 9>; // row order, applied to column vectors

Mat3 identityMat3();
Mat3 mul(const Mat3 &a, const Mat3 &b);
// Inline: the renderer applies it several times for every spot.
inline Vec3 mul(const Mat3 &m, const Vec3 &v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}
Mat3 inverse(const Mat3 &m);
Mat3 rotationXYZ(const Vec3 &degrees); // heading, pitch, bank applied as Y, X, Z

// Placement of an item: world = rotation * (scale * local) + position, plus a
// constant velocity so that positions can differ between times.
struct Motion {
    Vec3 position{0, 0, 0};
    Vec3 rotation{0, 0, 0}; // degrees: heading (about y), pitch (about x), bank (about z)
    Vec3 scale{1, 1, 1};
    Vec3 velocity{0, 0, 0}; // units per second

    Vec3 positionAt(double time) const;
    Mat3 rotationMatrix() const;
    Mat3 objectToWorld() const; // rotation * scale, for vectors
    Mat3 worldToObject() const; // its inverse
};

// ---- Meshes -------------------------------------------------------------

struct VertexMap {
    LWID type = 0; // 'WGHT', 'TXUV', ...
    std::string name;
    int dimension = 1;
    std::map<int, std::vector<float>> values; // point index -> values
};

struct Polygon {
    std::vector<int> vertices; // point indices, in the polygon's vertex order
    std::string surface;       // the surface tag
    // Per-vertex UVs of the file (for baking); empty when the mesh has none.
    std::vector<std::array<float, 2>> uvs;
    // Per-vertex normals of the file; empty when it has none.
    std::vector<std::array<float, 3>> normals{};
};

struct Mesh {
    std::vector<Vec3f> basePositions;  // rest pose
    std::vector<Vec3f> otherPositions; // deformed pose; empty means equal to the rest pose
    std::vector<Polygon> polygons;
    std::vector<VertexMap> vertexMaps;

    const Vec3f &otherPosition(int point) const {
        return otherPositions.empty() ? basePositions[point] : otherPositions[point];
    }
    bool hasUVs() const;
};

// Handles of points and polygons inside one mesh: index + 1, so that null
// stays free for "no point". An index is read from the handle's low 32 bits
// minus one, taken in unsigned arithmetic: any handle value gives an index
// (null gives -1), which the readers then check against the mesh.
inline LWPntID pointHandle(int index) {
    return reinterpret_cast<LWPntID>(static_cast<std::uintptr_t>(index) + 1);
}
inline int indexOfHandle(std::uintptr_t handle) {
    return static_cast<int>(static_cast<std::uint32_t>(handle) - 1u);
}
inline int pointIndex(LWPntID id) {
    return indexOfHandle(reinterpret_cast<std::uintptr_t>(id));
}
inline LWPolID polygonHandle(int index) {
    return reinterpret_cast<LWPolID>(static_cast<std::uintptr_t>(index) + 1);
}
inline int polygonIndex(LWPolID id) {
    return indexOfHandle(reinterpret_cast<std::uintptr_t>(id));
}

// ---- Items --------------------------------------------------------------

struct Item {
    explicit Item(LWItemType t) : type(t) {}
    virtual ~Item() = default;
    LWItemType type;
    std::string name;
    Motion motion;
    // The item's handle is its address, read through an integer so that a
    // const item gives it too.
    LWItemID id() const {
        return reinterpret_cast<LWItemID>(reinterpret_cast<std::uintptr_t>(this));
    }
};

struct Bone : Item {
    Bone() : Item(LWI_BONE) {}
};

struct FrozenMesh; // the rendered layer as a render sees it (hostsim/services/frozen_mesh.h)
struct TangentFrames; // per-corner tangent frames (hostsim/scene/tangent_space.h)

struct Object : Item {
    Object() : Item(LWI_OBJECT) {}
    std::vector<Mesh> layers; // layer 0 is the one rendered
    std::vector<std::unique_ptr<Bone>> bones;
    std::set<LWItemID> excludedLights; // may hold LWITEM_RADIOSITY
    Mesh &mesh() { return layers.at(0); }
    const Mesh &mesh() const { return layers.at(0); }
    std::string filename; // the file the mesh was loaded from; empty for meshes made in code
    NormalRule normals;   // how the host makes the mesh's vertex normals
    // Made by the host when a render starts or changes time; null otherwise.
    std::shared_ptr<const FrozenMesh> frozenMesh;
    // The rest pose's tangent frames, for image layers that read a
    // tangent-space map; made by a render when it starts, null otherwise.
    std::shared_ptr<const TangentFrames> restTangentFrames;
};

struct Light : Item {
    Light() : Item(LWI_LIGHT) {}
    int lightType = 0; // LWLIGHT_DISTANT, LWLIGHT_POINT
    Vec3 color{1, 1, 1};
    double intensity = 1.0;
    unsigned int flags = 0; // LWLFL_*
    bool shadows = true;
};

struct Camera : Item {
    Camera() : Item(LWI_CAMERA) {}
    double fovYDegrees = 40.0;
};

// ---- Surfaces -----------------------------------------------------------

struct ShaderSlot; // a plug-in shader instance on a surface (hostsim/cli/shaders.h)

// What the lighting reads of a surface, with the values of a surface that
// sets none of them: a new surface, and a scene file's surface that leaves
// them out, both start from here.
struct SurfaceLook {
    Vec3 color{0.8, 0.8, 0.8};
    double diffuse = 1.0;
    double specular = 0.0;
    double glossiness = 0.4;
};

struct Surface : SurfaceLook {
    std::string name;
    std::string objectName;
    std::optional<double> smoothingAngle; // radians; none means the host gives no value
    LWChanGroupID channelGroup = nullptr;
    std::vector<std::shared_ptr<ShaderSlot>> shaders;
    LWSurfaceID id() const {
        return reinterpret_cast<LWSurfaceID>(reinterpret_cast<std::uintptr_t>(this));
    }
};

// ---- Scene --------------------------------------------------------------

class ParamWorld; // parameters, envelopes, textures, images (hostsim/scene/param_world.h)
std::shared_ptr<ParamWorld> makeParamWorld();

struct Scene {
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<std::unique_ptr<Light>> lights;
    std::vector<std::unique_ptr<Camera>> cameras;
    std::vector<std::unique_ptr<Surface>> surfaces;
    Vec3 ambientColor{1, 1, 1};
    double ambientIntensity = 0.05;
    double time = 0.0;
    int frame = 0;
    double framesPerSecond = 30.0;
    // Set when an image layer reads a tangent-space map: renders then give
    // the objects their rest tangent frames.
    bool tangentSpaceLayers = false;

    Object &addObject(const std::string &name);
    Light &addLight(const std::string &name, int lightType);
    Camera &addCamera(const std::string &name);
    Surface &addSurface(const std::string &name, const std::string &objectName);

    Object *objectByName(const std::string &name);
    Surface *surfaceByName(const std::string &name, const std::string &objectName);
    Item *findItem(LWItemID id); // any item of the scene, bones included, or null

    std::shared_ptr<ParamWorld> params = makeParamWorld();
};

} // namespace hostsim

#endif
