#include "mesh/smoothed_normal.h"

#include <cmath>

#include "mesh/adjacency.h"
#include "mesh/mesh_info_hold.h"

namespace ondle {

namespace {

using PositionReader = void (*)(LWMeshInfoID, LWPntID, LWFVector);

// The host writes straight into the request, which is read only after the
// lock is given back. A point the host writes nothing for reads as zero.
inline void readPoint(LWMeshInfoID mesh, PositionReader read, LWPntID point, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    read(mesh, point, out);
}

inline void readCorners(LWMeshInfoID mesh, PositionReader read, LWPolID polygon,
                        PolygonCorners &c) {
    const int n = mesh->polSize(mesh, polygon);
    c.degenerate = n < 3;
    if (c.degenerate)
        return; // no vertex is read
    readPoint(mesh, read, mesh->polVertex(mesh, polygon, 0), c.p0);
    readPoint(mesh, read, mesh->polVertex(mesh, polygon, 1), c.p1);
    readPoint(mesh, read, mesh->polVertex(mesh, polygon, n - 1), c.pL);
}

inline Vector3 normalOf(const PolygonCorners &c) {
    if (c.degenerate)
        return {};
    const Vector3 p0 = Vector3::fromFloats(c.p0);
    return normalized(cross(Vector3::fromFloats(c.p1) - p0, Vector3::fromFloats(c.pL) - p0));
}

inline PositionReader readerFor(LWMeshInfoID mesh, bool useOtherPositions) {
    return useOtherPositions ? mesh->pntOtherPos : mesh->pntBasePos;
}

// Adds the gathered neighbours that lie strictly within the angle to their
// slots' sums, in the order they were read: every slot sums its neighbours in
// list order.
inline void addNeighbours(const SmoothingRequest &r, const Vector3 &shaded, double limit,
                          Vector3 sums[4]) {
    for (int b = 0; b < r.count; ++b) {
        const Vector3 n = normalOf(r.neighbours[b]);
        // Strictly within the angle: a neighbour exactly at it stays out.
        if (dot(shaded, n) > limit)
            sums[r.slot[b]] += n;
    }
}

// A full request makes room by summing what it holds; the blend goes on
// from these sums.
void fold(SmoothingRequest &r, double smoothingAngle) {
    const Vector3 shaded = normalOf(r.shaded);
    if (!r.hasFolded) {
        for (Vector3 &sum : r.folded)
            sum = shaded;
        r.hasFolded = true;
    }
    addNeighbours(r, shaded, smoothingLimit(smoothingAngle), r.folded);
    r.count = 0;
}

} // namespace

Vector3 polygonNormal(LWMeshInfoID mesh, LWPolID polygon, bool useOtherPositions) {
    PolygonCorners c;
    readCorners(mesh, readerFor(mesh, useOtherPositions), polygon, c);
    return normalOf(c);
}

double smoothingLimit(double smoothingAngle) {
    return std::cos(smoothingAngle);
}

bool gatherSmoothing(const LWObjectInfo *objectInfo, const LWShaderAccess &access,
                     double smoothingAngle, bool useOtherPositions, SmoothingRequest &request) {
    // A spot on no polygon has no neighbourhood to smooth over.
    if (!access.polygon)
        return false;
    const LWMeshInfoID mesh = objectInfo->meshInfo(access.objID, 1);
    if (!mesh)
        return false;
    MeshInfoHold hold(mesh); // released on every way out, a failed build included

    ObjectAdjacency &cache = adjacencyFor(mesh, access.objID);
    // The four lookups are independent: made together, their memory reads
    // overlap instead of each waiting behind the host calls before it.
    const PointPolygonList *lists[4];
    for (int k = 0; k < 4; ++k)
        lists[k] = &cache.listFor(access.verts[k]);
    const PositionReader read = readerFor(mesh, useOtherPositions);

    request.count = 0;
    request.hasFolded = false;
    // The shaded polygon's normal is the reference of every angle test and
    // counts in every slot: it is read once.
    const LWPolID shaded = access.polygon; // kept in a register across the host calls
    readCorners(mesh, read, shaded, request.shaded);
    for (int k = 0; k < 4; ++k) {
        const PointPolygonList &list = *lists[k];
        for (std::int32_t j = 0; j < list.count; ++j) {
            if (list.polys[j] == shaded)
                continue; // every occurrence of the shaded polygon is skipped
            if (request.count == SmoothingRequest::kCapacity)
                fold(request, smoothingAngle);
            request.slot[request.count] = static_cast<std::uint8_t>(k);
            readCorners(mesh, read, list.polys[j], request.neighbours[request.count++]);
        }
    }
    hold.release();
    return true;
}

Vector3 blendSmoothing(const SmoothingRequest &request, const float weights[4], double limit) {
    const Vector3 shaded = normalOf(request.shaded);
    Vector3 sums[4] = {shaded, shaded, shaded, shaded};
    if (request.hasFolded)
        for (int k = 0; k < 4; ++k)
            sums[k] = request.folded[k];
    addNeighbours(request, shaded, limit, sums);

    Vector3 acc;
    for (int k = 0; k < 4; ++k)
        acc += static_cast<double>(weights[k]) * normalized(sums[k]);
    return normalized(acc);
}

bool smoothedNormal(const LWObjectInfo *objectInfo, const LWShaderAccess &access,
                    double smoothingAngle, bool useOtherPositions, Vector3 &out) {
    SmoothingRequest request;
    if (!gatherSmoothing(objectInfo, access, smoothingAngle, useOtherPositions, request))
        return false;
    out = blendSmoothing(request, access.weights, smoothingLimit(smoothingAngle));
    return true;
}

} // namespace ondle
