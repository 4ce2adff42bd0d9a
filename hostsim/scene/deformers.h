// Deformations that make a mesh's deformed pose from its rest pose: each
// fills Mesh::otherPositions from Mesh::basePositions and leaves the rest
// pose and the topology alone.
#ifndef HOSTSIM_SCENE_DEFORMERS_H
#define HOSTSIM_SCENE_DEFORMERS_H

#include "hostsim/scene/scene.h"

namespace hostsim {

// Bends the mesh about an axis parallel to y so that its extent along x,
// from its smallest x, turns through angle radians towards +z: the z = 0
// line at the smallest x stays in place and keeps its length. Angle 0 copies
// the rest pose.
void bend(Mesh &mesh, double angle);

// Twists the mesh about the y axis through angle radians over its extent
// along y, from no turn at its smallest y to the full angle at its largest.
void twist(Mesh &mesh, double angle);

} // namespace hostsim

#endif
