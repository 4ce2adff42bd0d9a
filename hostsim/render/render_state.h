// What the host's ray functions (rayCast, illuminate, ...) work on. The
// functions a shader receives in its access record are plain C functions
// without user data, so each render thread points a thread-local at the
// render it is working for while it shades.
#ifndef HOSTSIM_RENDER_RENDER_STATE_H
#define HOSTSIM_RENDER_RENDER_STATE_H

#include "host/shader_access.h"
#include "hostsim/render/ray_scene.h"

namespace hostsim {

struct RenderState {
    RayScene *rays = nullptr;
    double time = 0.0;
};

// Makes `state` the current render of this thread for the scope.
class CurrentRender {
public:
    explicit CurrentRender(const RenderState *state);
    ~CurrentRender();
    CurrentRender(const CurrentRender &) = delete;
    CurrentRender &operator=(const CurrentRender &) = delete;

private:
    const RenderState *previous_;
};

const RenderState *currentRender();

// Sets illuminate, rayTrace, rayCast and rayShade of a record to the host's own.
void installRayFunctions(LWShaderAccess &access);

// The access record of a ray hit as the surface's shaders receive it:
// shaded from the side the ray came from, with the ray functions installed.
LWShaderAccess hitAccess(const RayScene &rays, const RayHit &hit, const Vec3 &source,
                         const Vec3 &direction, double spotSize, int sx, int sy);

// Offset that keeps a ray leaving a surface from hitting that surface again.
double rayEpsilon(const Vec3 &position);

} // namespace hostsim

#endif
