// The tangent frames of an object's rest pose, with the host's own corner
// normals (each polygon's surface smoothing them as a render's spots get
// them), for the tangent-space bakes, the map conversions and the image
// layers that read a tangent-space map.
#ifndef HOSTSIM_RENDER_REST_TANGENT_FRAMES_H
#define HOSTSIM_RENDER_REST_TANGENT_FRAMES_H

#include <memory>

#include "hostsim/scene/scene.h"
#include "hostsim/scene/tangent_space.h"

namespace hostsim {

// The object's layer 0 at rest, its normals smoothed by the surfaces the
// scene gives its polygons' tags (none: flat).
std::shared_ptr<const TangentFrames> restTangentFrames(const Scene &scene, const Object &object);

// Gives every object with UVs its rest frames (Object::restTangentFrames),
// made anew (the surfaces' smoothing may have changed since the last
// render), when the scene has an image layer that reads a tangent-space
// map; otherwise does nothing. A render calls it before its first spot, on
// the host's thread.
void prepareTangentLayers(Scene &scene);

} // namespace hostsim

#endif
