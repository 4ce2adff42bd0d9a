#include "mesh/smoothed_normal.h"

#include <cmath>

#include "mesh/adjacency.h"

namespace ondle {

namespace {

using PositionReader = void (*)(LWMeshInfoID, LWPntID, LWFVector);

inline Vector3 readPoint(LWMeshInfoID mesh, PositionReader read, LWPntID point) {
    LWFVector pos = {0.0f, 0.0f, 0.0f};
    read(mesh, point, pos);
    return Vector3::fromFloats(pos);
}

inline Vector3 normalOf(LWMeshInfoID mesh, PositionReader read, LWPolID polygon) {
    const int n = mesh->polSize(mesh, polygon);
    if (n < 3)
        return {};
    // First vertex and its two neighbours in vertex order, read in that order.
    const Vector3 p0 = readPoint(mesh, read, mesh->polVertex(mesh, polygon, 0));
    const Vector3 p1 = readPoint(mesh, read, mesh->polVertex(mesh, polygon, 1));
    const Vector3 pL = readPoint(mesh, read, mesh->polVertex(mesh, polygon, n - 1));
    return normalized(cross(p1 - p0, pL - p0));
}

inline PositionReader readerFor(LWMeshInfoID mesh, bool useOtherPositions) {
    return useOtherPositions ? mesh->pntOtherPos : mesh->pntBasePos;
}

// Releases the request's mesh info on every way out, a failed build included.
class MeshInfoHold {
public:
    explicit MeshInfoHold(LWMeshInfoID mesh) : mesh_(mesh) {}
    ~MeshInfoHold() { release(); }
    MeshInfoHold(const MeshInfoHold &) = delete;
    MeshInfoHold &operator=(const MeshInfoHold &) = delete;
    void release() {
        if (mesh_ && mesh_->destroy)
            mesh_->destroy(mesh_);
        mesh_ = nullptr;
    }

private:
    LWMeshInfoID mesh_;
};

} // namespace

Vector3 polygonNormal(LWMeshInfoID mesh, LWPolID polygon, bool useOtherPositions) {
    return normalOf(mesh, readerFor(mesh, useOtherPositions), polygon);
}

bool smoothedNormal(const LWObjectInfo *objectInfo, const LWShaderAccess &access,
                    double smoothingAngle, bool useOtherPositions, Vector3 &out) {
    // A spot on no polygon has no neighbourhood to smooth over.
    if (!access.polygon)
        return false;
    const LWMeshInfoID mesh = objectInfo->meshInfo(access.objID, 1);
    if (!mesh)
        return false;
    MeshInfoHold hold(mesh);

    ObjectAdjacency &cache = adjacencyFor(mesh, access.objID);
    const PositionReader read = readerFor(mesh, useOtherPositions);
    const double limit = std::cos(smoothingAngle);
    // The shaded polygon is the reference of every angle test and counts in
    // every slot, so its normal is computed once.
    const Vector3 shaded = normalOf(mesh, read, access.polygon);

    Vector3 acc;
    for (int k = 0; k < 4; ++k) {
        const PointPolygonList &list = cache.listFor(access.verts[k]);
        Vector3 sum = shaded;
        for (std::int32_t j = 0; j < list.count; ++j) {
            const LWPolID neighbour = list.polys[j];
            if (neighbour == access.polygon)
                continue;
            const Vector3 n = normalOf(mesh, read, neighbour);
            // Strictly within the angle: a neighbour exactly at it stays out.
            if (dot(shaded, n) > limit)
                sum += n;
        }
        acc += static_cast<double>(access.weights[k]) * normalized(sum);
    }

    hold.release();
    out = normalized(acc);
    return true;
}

} // namespace ondle
