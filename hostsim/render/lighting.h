// The host's lighting of a shaded spot after its shaders have run: the
// scene's ambient light, Lambert diffuse and a Blinn specular highlight from
// every light, each light's shadow found by ray casting (through the same
// illuminate function that the shaders receive).
#ifndef HOSTSIM_RENDER_LIGHTING_H
#define HOSTSIM_RENDER_LIGHTING_H

#include "host/shader_access.h"
#include "hostsim/scene/scene.h"

namespace hostsim {

// `toViewer` is the unit direction from the spot back along the ray.
// `surface` gives the glossiness of the highlight; it may be null.
Vec3 lightSpot(const Scene &scene, const LWShaderAccess &access, const Vec3 &toViewer,
               const Surface *surface);

} // namespace hostsim

#endif
