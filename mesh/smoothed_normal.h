// Vertex normals smoothed within a smoothing angle at a shaded spot, blended
// by the host's vertex weights, from rest or deformed positions.
#ifndef ONDLE_MESH_SMOOTHED_NORMAL_H
#define ONDLE_MESH_SMOOTHED_NORMAL_H

#include "host/services.h"
#include "host/shader_access.h"
#include "math/vector.h"

namespace ondle {

// The unit normal of one polygon from its first, second and last vertices,
// or the zero vector for fewer than three vertices.
Vector3 polygonNormal(LWMeshInfoID mesh, LWPolID polygon, bool useOtherPositions);

// False (out untouched) when the spot has no polygon or the object info gives
// no mesh info; true with the smoothed normal otherwise. objectInfo is the
// "LW Object Info 3" table of the handler activation and must not be null.
// The caller holds ShadeLock.
bool smoothedNormal(const LWObjectInfo *objectInfo, const LWShaderAccess &access,
                    double smoothingAngle, bool useOtherPositions, Vector3 &out);

} // namespace ondle

#endif
