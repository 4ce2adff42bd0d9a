// Vertex normals smoothed within a smoothing angle at a shaded spot, blended
// by the host's vertex weights, from rest or deformed positions.
//
// A request is made in two halves. The gather makes every host call of the
// request (the mesh info, the adjacency cache's lookups and first build, the
// polygons' sizes, vertices and positions, the release) and keeps the
// positions it was given; it runs under ShadeLock. The blend does all the
// arithmetic on those positions and needs no lock, so render threads wait for
// each other only while the host is asked.
#ifndef ONDLE_MESH_SMOOTHED_NORMAL_H
#define ONDLE_MESH_SMOOTHED_NORMAL_H

#include <cstdint>

#include "host/services.h"
#include "host/shader_access.h"
#include "math/vector.h"

namespace ondle {

// The three corners that decide a polygon's normal, as the host gave them:
// its first vertex and the two next to it in vertex order. Unset for a
// polygon of fewer than three vertices.
struct PolygonCorners {
    float p0[3], p1[3], pL[3];
    bool degenerate;
};

// What one request read from the host: the shaded polygon's corners and
// those of every other polygon in the four slots' lists, each tagged with its
// slot, in the order in which they were read. Kept on the caller's stack: a
// spot whose four lists hold more neighbours than fit has the ones before
// the overflow summed into `folded` during the gather (the same sums in the
// same order, made under the lock for that rare spot), so nothing is
// allocated and nothing is lost.
struct SmoothingRequest {
    static constexpr int kCapacity = 96;
    PolygonCorners shaded;
    PolygonCorners neighbours[kCapacity];
    std::uint8_t slot[kCapacity];
    int count = 0;
    bool hasFolded = false;
    Vector3 folded[4]; // per slot: the shaded normal plus the accepted neighbours summed so far
};

// The unit normal of one polygon from its first, second and last vertices,
// or the zero vector for fewer than three vertices.
Vector3 polygonNormal(LWMeshInfoID mesh, LWPolID polygon, bool useOtherPositions);

// The cosine that neighbours' normals are tested against.
double smoothingLimit(double smoothingAngle);

// The host half of a request. False (request unset) when the spot has no
// polygon or the object info gives no mesh info; true once every host call
// of the request has been made and its mesh info released. objectInfo is
// the "LW Object Info 3" table of the handler activation and must not be
// null. The caller holds ShadeLock.
bool gatherSmoothing(const LWObjectInfo *objectInfo, const LWShaderAccess &access,
                     double smoothingAngle, bool useOtherPositions, SmoothingRequest &request);

// The arithmetic half: the smoothed normal of a gathered request, blended by
// the host's four weights; limit is smoothingLimit of the same angle. No
// lock and no host call.
Vector3 blendSmoothing(const SmoothingRequest &request, const float weights[4], double limit);

// Both halves in one: false (out untouched) when the spot has no polygon or
// the object info gives no mesh info; true with the smoothed normal
// otherwise. The caller holds ShadeLock.
bool smoothedNormal(const LWObjectInfo *objectInfo, const LWShaderAccess &access,
                    double smoothingAngle, bool useOtherPositions, Vector3 &out);

} // namespace ondle

#endif
