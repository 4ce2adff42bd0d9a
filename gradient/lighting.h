// The light-dependent gradient inputs: three measured against a light that
// the user picks, and the ambient, diffuse, specular and Phong sums over the
// scene's lights.
//
// The per-light terms are pure functions of unit vectors; the host I/O (the
// light list, flags, exclusions, illuminate) stays in evaluateLightingInput.
#ifndef ONDLE_GRADIENT_LIGHTING_H
#define ONDLE_GRADIENT_LIGHTING_H

#include "gradient/context.h"
#include "host/micropol.h"
#include "math/vector.h"

namespace ondle {

// The spot's unit vectors that every lighting input shares.
struct ShadingVectors {
    Vector3 normal;   // normalized(wNorm)
    Vector3 toViewer; // -normalized(ray): back towards the ray's source
    Vector3 mirror;   // the mirror direction of the incoming ray
};
ShadingVectors shadingVectors(const Vector3 &wNorm, const Vector3 &ray);

// Mean of the three colour components.
double lightIntensity(const Vector3 &color);

// Per-light terms, toLight a unit vector (or zero) from the spot towards the light.
double incidenceTerm(const Vector3 &toLight, const Vector3 &normal);     // max(d, 0) as an angle
double diffuseTerm(const Vector3 &toLight, const Vector3 &normal);       // max(N.L, 0)
double specularTerm(const Vector3 &toLight, const ShadingVectors &spot); // (N.H)^4 for N.H > 0
double phongTerm(const Vector3 &toLight, const Vector3 &mirror);         // max(R.L, 0)

// The lighting inputs (isLightingInput: 4, 21 to 26) at a spot. lightID is the light that the user
// picked (null for none).
double evaluateLightingInput(int paramNb, LWItemID lightID, const LWMicropol &mp,
                             const GradientContext &context);

} // namespace ondle

#endif
