/*
 * Sums the light that a shaded spot sends towards the viewer. It starts from the ambient share and
 * the spot's own glow, then adds a diffuse and a highlight share for each light that reaches it.
 * Colour, normal and strengths are read from the shader access, and only the glossiness from the
 * surface.
 */
#include "hostsim/render/lighting.h"

#include <algorithm>
#include <cmath>

#include "hostsim/scene/vec_math.h"

namespace hostsim {

Vec3 lightSpot(const Scene &scene, const LWShaderAccess &access, const Vec3 &toViewer,
               const Surface *surface) {
    const Vec3 base = {access.color[0], access.color[1], access.color[2]};
    const Vec3 n = unit({access.wNorm[0], access.wNorm[1], access.wNorm[2]});
    const double gloss = surface ? surface->glossiness : SurfaceLook{}.glossiness;
    // Glossiness 0 gives an exponent of 4, a broad highlight; glossiness 1 gives 4096, a tight
    // one.
    const double exponent = std::pow(2.0, 10.0 * gloss + 2.0);

    Vec3 out;
    for (size_t c = 0; c < 3; ++c)
        out[c] =
            base[c] * scene.ambientColor[c] * scene.ambientIntensity + base[c] * access.luminous;
    if (!access.illuminate)
        return out;
    for (const auto &light : scene.lights) {
        LWDVector dir, color;
        if (!access.illuminate(light->id(), access.wPos, dir, color))
            continue; // in shadow, or a light that sheds nothing here
        // The direction runs from the light to the spot, so it is turned round.
        const Vec3 toLight = unit({-dir[0], -dir[1], -dir[2]});
        const double lambert = dot(n, toLight);
        // A light behind the surface adds no highlight either.
        if (lambert <= 0.0)
            continue;
        const Vec3 half =
            unit({toLight[0] + toViewer[0], toLight[1] + toViewer[1], toLight[2] + toViewer[2]});
        const double highlight = std::pow(std::max(0.0, dot(n, half)), exponent);
        for (size_t c = 0; c < 3; ++c)
            out[c] += color[c] * (access.diffuse * lambert * base[c] + access.specular * highlight);
    }
    return out;
}

} // namespace hostsim
