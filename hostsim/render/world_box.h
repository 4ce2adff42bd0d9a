// The box around objects' points in the world, as the scene places them: the
// size a bake takes its distances and scales from.
#ifndef HOSTSIM_RENDER_WORLD_BOX_H
#define HOSTSIM_RENDER_WORLD_BOX_H

#include "hostsim/scene/scene.h"

namespace hostsim {

// Widens lo..hi to take in the object's points in the pose the mesh holds,
// placed at `time`. An object without layers adds nothing.
void growWorldBox(const Object &object, double time, Vec3 &lo, Vec3 &hi);

} // namespace hostsim

#endif
