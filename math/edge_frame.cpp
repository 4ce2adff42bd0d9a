/*
 * Builds a polygon's frame from its first, second and last vertices, read through the host's mesh
 * functions.
 */
#include "math/edge_frame.h"

namespace ondle {

bool polygonEdgeFrame(LWMeshInfoID mesh, LWPolID polygon, PositionSet which, Vector3 &faceNormal,
                      Vector3 &edge) {
    const int k = mesh->polSize(mesh, polygon);
    if (k < 3)
        return false; // callers preset zero vectors and treat this as a degenerate frame
    const Vector3 p0 = pointPosition(mesh, mesh->polVertex(mesh, polygon, 0), which);
    const Vector3 p1 = pointPosition(mesh, mesh->polVertex(mesh, polygon, 1), which);
    const Vector3 pl = pointPosition(mesh, mesh->polVertex(mesh, polygon, k - 1), which);
    // If p0 and p1 coincide, normalized gives a zero edge and the normal becomes zero too, yet the
    // result is still true.
    const Vector3 e1 = normalized(p1 - p0);
    const Vector3 e2 = normalized(pl - p0);
    faceNormal = cross(e1, e2);
    edge = e1;
    return true;
}

} // namespace ondle
