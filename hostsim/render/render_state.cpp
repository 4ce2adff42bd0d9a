#include "hostsim/render/render_state.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "host/services.h"
#include "hostsim/scene/vec_math.h"

namespace hostsim {

namespace {

thread_local const RenderState *tCurrent = nullptr;

bool unitDirection(const LWDVector d, Vec3 &out) {
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(len > 0.0) || !std::isfinite(len))
        return false;
    out = {d[0] / len, d[1] / len, d[2] / len};
    return true;
}

void setZero(LWDVector v) {
    v[0] = v[1] = v[2] = 0.0;
}

// Light leaving a light item towards a spot; false when none arrives there.
bool lightAt(const RenderState &state, const Light &light, const Vec3 &position, LWDVector dirOut,
             LWDVector colorOut) {
    Vec3 toLight;
    double distance = std::numeric_limits<double>::infinity();
    if (light.lightType == LWLIGHT_POINT) {
        const Vec3 at = light.motion.positionAt(state.time);
        const Vec3 d = {at[0] - position[0], at[1] - position[1], at[2] - position[2]};
        distance = std::sqrt(dot(d, d));
        if (!(distance > 0.0))
            return false;
        toLight = {d[0] / distance, d[1] / distance, d[2] / distance};
    } else {
        // Distant lights (and the kinds the model treats like them) shine
        // along their own forward axis.
        const Vec3 forward = mul(light.motion.rotationMatrix(), Vec3{0, 0, 1});
        toLight = {-forward[0], -forward[1], -forward[2]};
    }
    const double eps = rayEpsilon(position);
    if (light.shadows && state.rays && state.rays->occluded(position, toLight, eps, distance - eps))
        return false;
    for (int c = 0; c < 3; ++c) {
        dirOut[c] = -toLight[static_cast<size_t>(c)];
        colorOut[c] = light.color[static_cast<size_t>(c)] * light.intensity;
    }
    return true;
}

int hostIlluminate(LWItemID lightId, const LWDVector position, LWDVector direction,
                   LWDVector color) {
    setZero(direction);
    setZero(color);
    const RenderState *state = tCurrent;
    if (!state || !state->rays)
        return 0;
    for (const auto &light : state->rays->scene().lights)
        if (light->id() == lightId)
            return lightAt(*state, *light, {position[0], position[1], position[2]}, direction,
                           color)
                       ? 1
                       : 0;
    return 0;
}

// A ray that a shader casts from its spot: where it starts, its unit
// direction and the first surface it meets. No hit without a render on this
// thread or for a direction of no length.
struct ShaderRay {
    const RayScene *rays = nullptr;
    Vec3 from{}, dir{};
    std::optional<RayHit> hit;
};

ShaderRay castShaderRay(const LWDVector position, const LWDVector direction) {
    ShaderRay ray;
    const RenderState *state = tCurrent;
    if (!state || !state->rays || !unitDirection(direction, ray.dir))
        return ray;
    ray.rays = state->rays;
    ray.from = {position[0], position[1], position[2]};
    ray.hit = ray.rays->intersect(ray.from, ray.dir, rayEpsilon(ray.from),
                                  std::numeric_limits<double>::infinity());
    return ray;
}

double hostRayCast(const LWDVector position, const LWDVector direction) {
    const ShaderRay ray = castShaderRay(position, direction);
    return ray.hit ? ray.hit->t : -1.0;
}

// The unlit colour of the surface seen along the ray: enough for shaders
// that only look for what lies in a direction.
double hostRayTrace(const LWDVector position, const LWDVector direction, LWDVector color) {
    setZero(color);
    const ShaderRay ray = castShaderRay(position, direction);
    if (!ray.hit)
        return -1.0;
    const WorldMesh &wm = ray.rays->meshes()[static_cast<size_t>(ray.hit->mesh)];
    const int polygon = wm.triangles[static_cast<size_t>(ray.hit->triangle)].polygon;
    if (const Surface *s = wm.surfaces[static_cast<size_t>(polygon)])
        for (int c = 0; c < 3; ++c)
            color[c] = s->color[static_cast<size_t>(c)];
    return ray.hit->t;
}

double hostRayShade(const LWDVector position, const LWDVector direction, LWShaderAccess *access) {
    if (!access)
        return -1.0;
    const ShaderRay ray = castShaderRay(position, direction);
    if (!ray.hit)
        return -1.0;
    try {
        *access = hitAccess(*ray.rays, *ray.hit, ray.from, ray.dir, 0.0, 0, 0);
    } catch (...) {
        return -1.0; // a C caller cannot take an exception
    }
    return ray.hit->t;
}

} // namespace

CurrentRender::CurrentRender(const RenderState *state) : previous_(tCurrent) {
    tCurrent = state;
}
CurrentRender::~CurrentRender() {
    tCurrent = previous_;
}

const RenderState *currentRender() {
    return tCurrent;
}

double rayEpsilon(const Vec3 &position) {
    const double m =
        std::max({std::fabs(position[0]), std::fabs(position[1]), std::fabs(position[2]), 1.0});
    return 1e-4 * m; // the geometry is single precision
}

void installRayFunctions(LWShaderAccess &access) {
    access.illuminate = hostIlluminate;
    access.rayTrace = hostRayTrace;
    access.rayCast = hostRayCast;
    access.rayShade = hostRayShade;
}

LWShaderAccess hitAccess(const RayScene &rays, const RayHit &hit, const Vec3 &source,
                         const Vec3 &direction, double spotSize, int sx, int sy) {
    const WorldMesh &wm = rays.meshes().at(static_cast<size_t>(hit.mesh));
    const FanTriangle &ft = wm.triangles.at(static_cast<size_t>(hit.triangle));
    const Polygon &poly = wm.object->mesh().polygons[static_cast<size_t>(ft.polygon)];
    SpotRequest request;
    request.polygon = ft.polygon;
    request.vertexWeights = SpotBuilder::fanWeights(static_cast<int>(poly.vertices.size()),
                                                    ft.corner1 - 1, hit.u, hit.v);
    request.raySource = source;
    request.spotSize = spotSize;
    request.sx = sx;
    request.sy = sy;
    LWShaderAccess access =
        wm.builders[static_cast<size_t>(wm.builderOf[static_cast<size_t>(ft.polygon)])]->build(
            request);
    // Surfaces are seen from both sides: a back face is shaded as the front
    // of a face turned towards the ray.
    const double facing = access.gNorm[0] * direction[0] + access.gNorm[1] * direction[1] +
                          access.gNorm[2] * direction[2];
    if (facing > 0.0) {
        for (int c = 0; c < 3; ++c) {
            access.gNorm[c] = -access.gNorm[c];
            access.wNorm[c] = -access.wNorm[c];
            access.wNorm0[c] = -access.wNorm0[c];
        }
        access.cosine = -access.cosine;
    }
    installRayFunctions(access);
    return access;
}

} // namespace hostsim
