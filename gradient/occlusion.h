// Ray-traced ambient and half occlusion: the fraction of a stratified,
// jittered set of directions over the hemisphere around a spot's normal that
// hit something.
//
// The sampling loop is pure apart from the ray cast it is given, so that it
// can be driven without a host.
#ifndef ONDLE_GRADIENT_OCCLUSION_H
#define ONDLE_GRADIENT_OCCLUSION_H

#include <atomic>
#include <cstdint>

#include "host/micropol.h"
#include "math/cache_line.h"
#include "math/vector.h"

namespace ondle {

// One quality level of the occlusion inputs.
struct OcclusionLevel {
    int bands;             // rings of equal solid angle from the normal to the horizon
    int sectors;           // azimuth strata per band
    bool lowerHalfBlocked; // half occlusion: directions below the horizontal count as hits
};

// The level of an occlusion input number (isOcclusionInput: 27 to 36); false
// for any other number.
bool occlusionLevel(int paramNb, OcclusionLevel &level);

// The process-wide random state: 1 at load, advanced by every draw, never reset.
extern OwnCacheLine<std::atomic<std::uint32_t>> occlusionRandomState;

// Next number in [0, 1). Lock-free: concurrent draws may repeat a number or
// lose an update, which only costs a little of the sampling's independence.
double occlusionRandom() noexcept;

// The tangents of the hemisphere frame around a unit normal n.
struct HemisphereFrame {
    Vector3 t1;
    Vector3 t2;
};
// (1, 0, 0) unless |n.y| < |n.x|, in which case (0, 1, 0).
Vector3 auxiliaryAxis(const Vector3 &n);
HemisphereFrame hemisphereFrame(const Vector3 &n);

// Fraction of directions for which rayCast reports a hit (a distance above 0).
// A null rayCast gives 0. The normal need not be of unit length.
double sampleOcclusion(LWRayCastFunc *rayCast, const Vector3 &position, const Vector3 &normal,
                       int bands, int sectors, bool lowerHalfBlocked);
double sampleOcclusion(const LWMicropol *mp, const Vector3 &position, const Vector3 &normal,
                       int bands, int sectors, bool lowerHalfBlocked);

// The value of an occlusion input at a spot: 0 for a spot that is not on an
// object of the scene.
double evaluateOcclusionInput(int paramNb, const LWMicropol &mp);

} // namespace ondle

#endif
