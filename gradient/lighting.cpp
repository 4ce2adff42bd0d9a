/*
 * Turns the light at one shaded spot into a single number for a gradient. evaluateLightingInput
 * sends the input number down one of three paths: a term against the picked light, the ambient
 * level, or a sum over the scene's lights. The picked light's position or axis comes from the
 * context's item cache, so its colour and intensity play no part, while the sums take direction
 * and colour from the host's illuminate. Both paths build the spot's unit vectors once and share
 * the specular and Phong terms. Nothing is kept between calls, and a path returns 0 when a host
 * service it depends on is missing.
 */
#include "gradient/lighting.h"

#include <algorithm>
#include <cmath>

#include "gradient/input_table.h"
#include "math/constants.h"
#include "paramlib/host_services.h"

namespace ondle {

namespace {

constexpr double kThird = 0.3333333333333333;

// The unit vector from the spot towards the picked light, or zero when the
// light is distant and not cached.
Vector3 pickedLightDirection(const LWLightInfo &lightInfo, LWItemID light, const Vector3 &wPos,
                             const GradientContext &context) {
    // The zeros stand when the cache has no entry for the light; a light with a position is then
    // measured as if it stood at the world origin.
    double v[3] = {0.0, 0.0, 0.0};
    if (lightInfo.type(light) != LWLIGHT_DISTANT) {
        lookupItemParam(context.itemCache.get(), light, LWIP_W_POSITION, v);
        return -normalized(wPos - Vector3::fromArray(v));
    }
    // A distant light shines along its own +Z axis.
    lookupItemParam(context.itemCache.get(), light, LWIP_FORWARD, v);
    return -normalized(Vector3::fromArray(v));
}

double pickedLightInput(int paramNb, LWItemID light, const LWMicropol &mp,
                        const GradientContext &context) {
    const LWLightInfo *lightInfo = get(hostServices.lightInfo);
    // Without the services, or without a pick, there is no light to measure against.
    if (!get(hostServices.itemInfo) || !lightInfo || !light)
        return 0.0;
    const ShadingVectors spot =
        shadingVectors(Vector3::fromArray(mp.wNorm), Vector3::fromArray(mp.ray));
    const Vector3 toLight =
        pickedLightDirection(*lightInfo, light, Vector3::fromArray(mp.wPos), context);
    switch (paramNb) {
    case kInputLightIncidence:
        return incidenceTerm(toLight, spot.normal);
    case kInputLightSpecularIncidence:
        return specularTerm(toLight, spot);
    // Only the Phong incidence is left, as evaluateLightingInput passes no other number here.
    default:
        return phongTerm(toLight, spot.mirror);
    }
}

double gradientAmbient(const LWMicropol &mp, const GradientContext &context) {
    if (!isSceneObject(mp.objID))
        return 0.0;
    const LWLightInfo *lightInfo = get(hostServices.lightInfo);
    // The ambient colour is the only fallback this input has.
    if (!lightInfo)
        return 0.0;
    const LWObjectInfo *objectInfo = get(hostServices.objectInfo);
    double color[3] = {0.0, 0.0, 0.0};
    bool useAmbient = true;
    // The radiosity pseudo-light is asked first, with the surface normal as the direction. The
    // scene's ambient colour replaces it when the object excludes radiosity, when illuminate is
    // missing or when it returns 0.
    if (objectInfo && mp.illuminate && !objectInfo->excluded(mp.objID, LWITEM_RADIOSITY)) {
        const Vector3 normal = normalized(Vector3::fromArray(mp.wNorm));
        double direction[3];
        normal.toArray(direction);
        useAmbient = mp.illuminate(LWITEM_RADIOSITY, mp.wPos, direction, color) == 0;
    }
    if (useAmbient)
        lightInfo->ambient(context.time, color);
    return lightIntensity(Vector3::fromArray(color));
}

double lightSum(int paramNb, const LWMicropol &mp) {
    const LWItemInfo *itemInfo = get(hostServices.itemInfo);
    const LWLightInfo *lightInfo = get(hostServices.lightInfo);
    // The flags decide which lights take part; without them there is no sum.
    if (!itemInfo || !lightInfo || !mp.illuminate)
        return 0.0;
    const LWObjectInfo *objectInfo = get(hostServices.objectInfo);
    const ShadingVectors spot =
        shadingVectors(Vector3::fromArray(mp.wNorm), Vector3::fromArray(mp.ray));
    // Specular and Phong sums both obey the no-specular flag.
    const unsigned int skipFlag =
        paramNb == kInputGradientDiffuse ? LWLFL_NO_DIFFUSE : LWLFL_NO_SPECULAR;

    // The sum is not clamped: two lights of intensity 0.8 shining straight down the normal give a
    // diffuse value of 1.6.
    double sum = 0.0;
    for (LWItemID light = itemInfo->first(LWI_LIGHT, LWITEM_NULL); light;
         light = itemInfo->next(light)) {
        if (lightInfo->flags(light) & skipFlag)
            continue;
        // Exclusions are looked up only for a spot on a scene object; elsewhere every light that
        // passes the flags counts.
        if (objectInfo && isSceneObject(mp.objID) && objectInfo->excluded(mp.objID, light))
            continue;
        double direction[3] = {0.0, 0.0, 0.0};
        double color[3] = {0.0, 0.0, 0.0};
        if (!mp.illuminate(light, mp.wPos, direction, color))
            continue;
        // illuminate gives the direction in which the light travels, so it is negated to point
        // from the spot to the light.
        const Vector3 toLight = -normalized(Vector3::fromArray(direction));
        const double intensity = lightIntensity(Vector3::fromArray(color));
        switch (paramNb) {
        case kInputGradientDiffuse:
            sum += diffuseTerm(toLight, spot.normal) * intensity;
            break;
        case kInputGradientSpecular:
            sum += specularTerm(toLight, spot) * intensity;
            break;
        default:
            sum += phongTerm(toLight, spot.mirror) * intensity;
            break;
        }
    }
    return sum;
}

} // namespace

ShadingVectors shadingVectors(const Vector3 &wNorm, const Vector3 &ray) {
    const Vector3 incoming = normalized(ray);
    const Vector3 normal = normalized(wNorm);
    return {normal, -incoming, normalized(reflect(incoming, normal))};
}

double lightIntensity(const Vector3 &color) {
    return (color.x + color.y + color.z) * kThird;
}

// Scales the cosine linearly instead of taking an arc cosine: a cosine of 0.5 gives a quarter of
// pi, and a light straight above the surface gives the maximum, half of pi.
double incidenceTerm(const Vector3 &toLight, const Vector3 &normal) {
    const double d = dot(toLight, normal);
    return d > 0.0 ? d * kHalfPi : 0.0;
}

double diffuseTerm(const Vector3 &toLight, const Vector3 &normal) {
    return std::max(dot(normal, toLight), 0.0);
}

double specularTerm(const Vector3 &toLight, const ShadingVectors &spot) {
    const Vector3 halfway = normalized(toLight + spot.toViewer);
    const double d = dot(spot.normal, halfway);
    // The test must come before the even power, which would turn a cosine of -0.9 into the same
    // 0.6561 as 0.9.
    return d > 0.0 ? std::pow(d, 4.0) : 0.0;
}

double phongTerm(const Vector3 &toLight, const Vector3 &mirror) {
    return std::max(dot(mirror, toLight), 0.0);
}

double evaluateLightingInput(int paramNb, LWItemID lightID, const LWMicropol &mp,
                             const GradientContext &context) {
    switch (paramNb) {
    case kInputLightIncidence:
    case kInputLightSpecularIncidence:
    case kInputLightPhongIncidence:
        return pickedLightInput(paramNb, lightID, mp, context);
    case kInputGradientAmbient:
        return gradientAmbient(mp, context);
    case kInputGradientDiffuse:
    case kInputGradientSpecular:
    case kInputGradientPhong:
        return lightSum(paramNb, mp);
    default:
        return 1.0;
    }
}

} // namespace ondle
