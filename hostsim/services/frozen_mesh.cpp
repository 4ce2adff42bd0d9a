#include "hostsim/services/frozen_mesh.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace hostsim {

namespace {

// Bit for bit, so that a time or motion that changed in any way (a signed
// zero, another NaN) is noticed; every mesh info request of a render makes
// these checks, so each double is read as one word, which stays in a register.
std::uint64_t bitsOf(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

bool sameBits(double a, double b) {
    return bitsOf(a) == bitsOf(b);
}

bool sameBits(const Vec3 &a, const Vec3 &b) {
    return ((bitsOf(a[0]) ^ bitsOf(b[0])) | (bitsOf(a[1]) ^ bitsOf(b[1])) |
            (bitsOf(a[2]) ^ bitsOf(b[2]))) == 0;
}

bool sameMotion(const Motion &a, const Motion &b) {
    return sameBits(a.position, b.position) && sameBits(a.rotation, b.rotation) &&
           sameBits(a.scale, b.scale) && sameBits(a.velocity, b.velocity);
}

} // namespace

bool FrozenMesh::describes(const Mesh &m, const Motion &placement, double at) const {
    return mesh == &m && basePositions == m.basePositions.data() &&
           pointCount == m.basePositions.size() && otherPositions == m.otherPositions.data() &&
           otherCount == m.otherPositions.size() && polygons == m.polygons.data() &&
           polygonCount == m.polygons.size() && sameBits(time, at) && sameMotion(motion, placement);
}

Vec3f placedPosition(const Vec3f &local, const Mat3 &objectToWorld, const Vec3 &position) {
    const Vec3 w = mul(objectToWorld, Vec3{local[0], local[1], local[2]});
    return Vec3f{static_cast<float>(w[0] + position[0]), static_cast<float>(w[1] + position[1]),
                 static_cast<float>(w[2] + position[2])};
}

std::shared_ptr<const FrozenMesh> freezeMesh(const Mesh &mesh, const Motion &placement,
                                             double time) {
    auto frozen = std::make_shared<FrozenMesh>();
    frozen->mesh = &mesh;
    frozen->basePositions = mesh.basePositions.data();
    frozen->otherPositions = mesh.otherPositions.data();
    frozen->polygons = mesh.polygons.data();
    frozen->pointCount = mesh.basePositions.size();
    frozen->otherCount = mesh.otherPositions.size();
    frozen->polygonCount = mesh.polygons.size();
    frozen->motion = placement;
    frozen->time = time;

    std::size_t uses = 0;
    for (const Polygon &p : mesh.polygons)
        uses += p.vertices.size();
    if (uses > std::numeric_limits<std::uint32_t>::max())
        return nullptr; // too large for the flat lists: mesh infos read the mesh itself
    frozen->spans.reserve(mesh.polygons.size());
    frozen->vertices.reserve(uses);
    for (const Polygon &p : mesh.polygons) {
        frozen->spans.push_back({static_cast<std::uint32_t>(frozen->vertices.size()),
                                 static_cast<std::uint32_t>(p.vertices.size())});
        frozen->vertices.insert(frozen->vertices.end(), p.vertices.begin(), p.vertices.end());
    }

    // A deformed pose shorter than the rest pose is treated as absent.
    const bool deformed = mesh.otherPositions.size() == mesh.basePositions.size();
    const std::vector<Vec3f> &local = deformed ? mesh.otherPositions : mesh.basePositions;
    const Mat3 objectToWorld = placement.objectToWorld();
    const Vec3 position = placement.positionAt(time);
    frozen->poses.resize(local.size());
    for (std::size_t i = 0; i < local.size(); ++i)
        frozen->poses[i] = {mesh.basePositions[i],
                            placedPosition(local[i], objectToWorld, position)};
    return frozen;
}

void freezeSceneMeshes(Scene &scene) {
    for (auto &object : scene.objects)
        object->frozenMesh = object->layers.empty()
                                 ? nullptr
                                 : freezeMesh(object->layers.front(), object->motion, scene.time);
}

void thawSceneMeshes(Scene &scene) {
    for (auto &object : scene.objects)
        object->frozenMesh.reset();
}

} // namespace hostsim
