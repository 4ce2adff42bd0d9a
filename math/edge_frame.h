// The first-edge frame of a polygon of the host's mesh: its face normal and
// the direction of its first edge, from its rest or its deformed positions.
#ifndef ONDLE_MATH_EDGE_FRAME_H
#define ONDLE_MATH_EDGE_FRAME_H

#include "host/meshinfo.h"
#include "math/vector.h"

namespace ondle {

enum class PositionSet { Rest, Deformed };

// Reads the position of a point as three floats widened to doubles.
inline Vector3 pointPosition(LWMeshInfoID mesh, LWPntID point, PositionSet which) {
    LWFVector p = {0.0f, 0.0f, 0.0f};
    if (which == PositionSet::Deformed)
        mesh->pntOtherPos(mesh, point, p);
    else
        mesh->pntBasePos(mesh, point, p);
    return Vector3::fromFloats(p);
}

// Face normal = cross(E1, E2) of the unit edges from vertex 0 to vertex 1 and
// to the last vertex, not normalised; edge = E1. Returns false and leaves both
// outputs untouched for a polygon of fewer than three vertices.
bool polygonEdgeFrame(LWMeshInfoID mesh, LWPolID polygon, PositionSet which, Vector3 &faceNormal,
                      Vector3 &edge);

} // namespace ondle

#endif
