#include "mesh/smoothed_normal.h"

#include <cmath>

#include "mesh/adjacency.h"
#include "mesh/mesh_info_hold.h"

namespace ondle {

namespace {

using PositionReader = void (*)(LWMeshInfoID, LWPntID, LWFVector);

constexpr int kBatch = 16;

// The three corners that decide a polygon's normal: its first vertex and
// the two next to it in vertex order, read in that order.
struct Corners {
    double p0[3], p1[3], pL[3]; // left unset for a degenerate polygon
    bool degenerate;
};

inline void readPoint(LWMeshInfoID mesh, PositionReader read, LWPntID point, double out[3]) {
    LWFVector pos = {0.0f, 0.0f, 0.0f};
    read(mesh, point, pos);
    // One load per float, as the host stored them: a wider load that spans
    // several of the host's just-made stores waits for all of them to reach
    // memory instead of taking the values straight from the stores.
    const volatile float *stored = pos;
    out[0] = static_cast<double>(stored[0]);
    out[1] = static_cast<double>(stored[1]);
    out[2] = static_cast<double>(stored[2]);
}

inline void readCorners(LWMeshInfoID mesh, PositionReader read, LWPolID polygon, Corners &c) {
    const int n = mesh->polSize(mesh, polygon);
    c.degenerate = n < 3;
    if (c.degenerate)
        return;
    readPoint(mesh, read, mesh->polVertex(mesh, polygon, 0), c.p0);
    readPoint(mesh, read, mesh->polVertex(mesh, polygon, 1), c.p1);
    readPoint(mesh, read, mesh->polVertex(mesh, polygon, n - 1), c.pL);
}

inline Vector3 normalOf(const Corners &c) {
    if (c.degenerate)
        return {};
    const Vector3 p0 = Vector3::fromArray(c.p0);
    return normalized(cross(Vector3::fromArray(c.p1) - p0, Vector3::fromArray(c.pL) - p0));
}

inline Vector3 normalOf(LWMeshInfoID mesh, PositionReader read, LWPolID polygon) {
    Corners c;
    readCorners(mesh, read, polygon, c);
    return normalOf(c);
}

inline PositionReader readerFor(LWMeshInfoID mesh, bool useOtherPositions) {
    return useOtherPositions ? mesh->pntOtherPos : mesh->pntBasePos;
}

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
    MeshInfoHold hold(mesh); // released on every way out, a failed build included

    ObjectAdjacency &cache = adjacencyFor(mesh, access.objID);
    // The four lookups are independent, and so is the shaded polygon's
    // normal: made first and together, their memory reads overlap instead of
    // each waiting behind the host calls before it.
    const PointPolygonList *lists[4];
    for (int k = 0; k < 4; ++k)
        lists[k] = &cache.listFor(access.verts[k]);
    const PositionReader read = readerFor(mesh, useOtherPositions);
    const double limit = std::cos(smoothingAngle);
    // The shaded polygon is the reference of every angle test and counts in
    // every slot, so its normal is computed once.
    const Vector3 shaded = normalOf(mesh, read, access.polygon);

    // The host's reads for a batch of neighbours, across the four slots,
    // come first and their arithmetic after, so that the normals' square
    // roots and divisions run side by side instead of each one waiting
    // between host calls. The host sees the same calls in the same order,
    // and every slot adds its neighbours in list order.
    Vector3 sums[4] = {shaded, shaded, shaded, shaded};
    Corners batch[kBatch];
    int batchSlot[kBatch];
    int gathered = 0;
    const auto addBatch = [&] {
        for (int b = 0; b < gathered; ++b) {
            const Vector3 n = normalOf(batch[b]);
            // Strictly within the angle: a neighbour exactly at it stays out.
            if (dot(shaded, n) > limit)
                sums[batchSlot[b]] += n;
        }
        gathered = 0;
    };
    for (int k = 0; k < 4; ++k) {
        const PointPolygonList &list = *lists[k];
        for (std::int32_t j = 0; j < list.count; ++j) {
            if (list.polys[j] == access.polygon)
                continue;
            if (gathered == kBatch)
                addBatch();
            batchSlot[gathered] = k;
            readCorners(mesh, read, list.polys[j], batch[gathered++]);
        }
    }
    addBatch();

    Vector3 acc;
    for (int k = 0; k < 4; ++k)
        acc += static_cast<double>(access.weights[k]) * normalized(sums[k]);

    hold.release();
    out = normalized(acc);
    return true;
}

} // namespace ondle
