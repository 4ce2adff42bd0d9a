/*
 * Turns each mesh point by the object's matrix, adds the object's position at the given time and
 * stretches the caller's box around the result.
 */
#include "hostsim/render/world_box.h"

#include <algorithm>

#include "hostsim/scene/vec_math.h"

namespace hostsim {

void growWorldBox(const Object &object, double time, Vec3 &lo, Vec3 &hi) {
    if (object.layers.empty())
        return;
    const Mat3 worldFromObject = object.motion.objectToWorld();
    const Vec3 at = object.motion.positionAt(time);
    const Mesh &mesh = object.mesh();
    for (size_t i = 0; i < mesh.basePositions.size(); ++i) {
        const Vec3 w = mul(worldFromObject, widen(mesh.otherPosition(static_cast<int>(i))));
        for (size_t k = 0; k < 3; ++k) {
            // Bounds only ever widen, so a box started at lo = hi = 0 would keep the origin inside
            // it.
            lo[k] = std::min(lo[k], w[k] + at[k]);
            hi[k] = std::max(hi[k], w[k] + at[k]);
        }
    }
}

} // namespace hostsim
