// An image layer that holds a tangent-space map gives the normal it holds
// in object space, so that a shader reading object-space maps takes it as
// it takes one: through the rest pose's tangent frame at the spot (the
// object's Object::restTangentFrames, which a render makes when it starts),
// whatever pose the spot is rendered in.
#ifndef HOSTSIM_SCENE_TANGENT_LAYER_H
#define HOSTSIM_SCENE_TANGENT_LAYER_H

#include "host/texture_context.h"
#include "hostsim/scene/scene.h"
#include "hostsim/scene/tangent_space.h"

namespace hostsim {

// Turns the colour of a tangent-space map looked up at a spot on the
// object into the colour of the same normal in object space, (n + 1) / 2.
// False (and the colour as it was) where the spot has no frame: no polygon,
// a polygon without UVs, no frames made for the object's mesh, or a frame
// that turns the normal into nothing.
bool objectSpaceColour(const LWMicropol &mp, const Object &object, GreenAxis green,
                       double colour[3]);

} // namespace hostsim

#endif
