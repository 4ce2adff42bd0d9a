#include "gradient/occlusion.h"

#include <cmath>

#include "gradient/context.h"
#include "gradient/input_table.h"

namespace ondle {

// Every occlusion sample exchanges it, from every render thread.
OwnCacheLine<std::atomic<std::uint32_t>> occlusionRandomState{1u};

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kTwoToMinus32 = 2.3283064365386963e-10;

constexpr OcclusionLevel kLevels[] = {
    {3, 9, false}, {6, 18, false}, {8, 24, false}, {10, 30, false}, {12, 36, false},
    {3, 9, true},  {6, 18, true},  {8, 24, true},  {10, 30, true},  {12, 36, true},
};
// One level per occlusion input, in the inputs' order.
static_assert(sizeof kLevels / sizeof kLevels[0] ==
              kInputHalfOcclusionVeryHigh - kInputAmbientOcclusionPreview + 1);

} // namespace

bool occlusionLevel(int paramNb, OcclusionLevel &level) {
    if (!isOcclusionInput(paramNb))
        return false;
    level = kLevels[paramNb - kInputAmbientOcclusionPreview];
    return true;
}

double occlusionRandom() noexcept {
    // A load and a separate exchange rather than a compare-and-swap loop: the
    // draws stay cheap under contention and the state always holds a value
    // that some draw produced.
    const std::uint32_t state = occlusionRandomState.load();
    const std::uint32_t next = state * 1566083941u + 1u;
    occlusionRandomState.exchange(next);
    return static_cast<double>(next) * kTwoToMinus32;
}

Vector3 auxiliaryAxis(const Vector3 &n) {
    return std::fabs(n.y) < std::fabs(n.x) ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
}

HemisphereFrame hemisphereFrame(const Vector3 &n) {
    const Vector3 t1 = normalized(cross(n, auxiliaryAxis(n)));
    return {t1, normalized(cross(n, t1))};
}

double sampleOcclusion(LWRayCastFunc *rayCast, const Vector3 &position, const Vector3 &normal,
                       int bands, int sectors, bool lowerHalfBlocked) {
    // No way to cast rays: nothing can be found blocking.
    if (!rayCast || bands <= 0 || sectors <= 0)
        return 0.0;
    const Vector3 n = normalized(normal);
    const HemisphereFrame frame = hemisphereFrame(n);
    double origin[3];
    position.toArray(origin);

    int hits = 0;
    const double sectorWidth = kTwoPi / sectors;
    for (int i = 0; i < bands; ++i) {
        // Band limits step evenly in cos(theta), so every band covers the same solid angle.
        const double thetaLow = std::acos(1.0 - static_cast<double>(i) / bands);
        const double thetaHigh = std::acos(1.0 - static_cast<double>(i + 1) / bands);
        const double bandWidth = thetaHigh - thetaLow;
        for (int j = 0; j < sectors; ++j) {
            // Theta's draw comes before phi's: the order is part of the sequence.
            const double theta = thetaHigh - occlusionRandom() * bandWidth;
            const double phi = (j + occlusionRandom()) * sectorWidth;
            const Vector3 d = frame.t1 * std::cos(phi) + frame.t2 * std::sin(phi);
            const Vector3 s = n * std::cos(theta) + d * std::sin(theta);
            if (lowerHalfBlocked && s.y < 0.0) {
                ++hits; // below the horizontal: blocked without a ray
                continue;
            }
            double direction[3];
            s.toArray(direction);
            if (rayCast(origin, direction) > 0.0)
                ++hits;
        }
    }
    return static_cast<double>(hits) / (static_cast<double>(bands) * sectors);
}

double sampleOcclusion(const LWMicropol *mp, const Vector3 &position, const Vector3 &normal,
                       int bands, int sectors, bool lowerHalfBlocked) {
    return sampleOcclusion(mp ? mp->rayCast : nullptr, position, normal, bands, sectors,
                           lowerHalfBlocked);
}

double evaluateOcclusionInput(int paramNb, const LWMicropol &mp) {
    OcclusionLevel level{};
    if (!occlusionLevel(paramNb, level))
        return 1.0;
    // Only spots on the scene's own objects are sampled.
    if (!isSceneObject(mp.objID))
        return 0.0;
    return sampleOcclusion(&mp, Vector3::fromArray(mp.wPos),
                           normalized(Vector3::fromArray(mp.wNorm)), level.bands, level.sectors,
                           level.lowerHalfBlocked);
}

} // namespace ondle
