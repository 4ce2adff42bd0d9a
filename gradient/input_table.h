// The 36 extra gradient inputs that every textured parameter offers in the
// host's texture editor, and the callbacks through which the host evaluates
// them. An input's number is its row counted from 1, in the order added.
#ifndef ONDLE_GRADIENT_INPUT_TABLE_H
#define ONDLE_GRADIENT_INPUT_TABLE_H

#include <array>

#include "host/texture_context.h"

namespace ondle {

// The inputs by number: the host hands the number to every evaluation, and a
// gradient layer keeps its input by number in scene files, so no number may
// ever change. Each row of GradientInputTable names its input, and the build
// fails when a row stands anywhere but at its number.
enum GradientInput : int {
    kInputBump = 1,
    kInputSlope = 2,
    kInputIncidenceAngle = 3,
    kInputLightIncidence = 4,
    kInputDistanceToCamera = 5,
    kInputDistanceToObject = 6,
    kInputXDistanceToObject = 7,
    kInputYDistanceToObject = 8,
    kInputZDistanceToObject = 9,
    kInputWeightMap = 10,
    kInputSurfaceThickness = 11,
    kInputObjectXAxis = 12,
    kInputObjectYAxis = 13,
    kInputObjectZAxis = 14,
    kInputWorldXAxis = 15,
    kInputWorldYAxis = 16,
    kInputWorldZAxis = 17,
    kInputXYDistanceToObject = 18,
    kInputYZDistanceToObject = 19,
    kInputZXDistanceToObject = 20,
    kInputLightSpecularIncidence = 21,
    kInputLightPhongIncidence = 22,
    kInputGradientAmbient = 23,
    kInputGradientDiffuse = 24,
    kInputGradientSpecular = 25,
    kInputGradientPhong = 26,
    kInputAmbientOcclusionPreview = 27,
    kInputAmbientOcclusionLow = 28,
    kInputAmbientOcclusionMedium = 29,
    kInputAmbientOcclusionHigh = 30,
    kInputAmbientOcclusionVeryHigh = 31,
    kInputHalfOcclusionPreview = 32,
    kInputHalfOcclusionLow = 33,
    kInputHalfOcclusionMedium = 34,
    kInputHalfOcclusionHigh = 35,
    kInputHalfOcclusionVeryHigh = 36,
};

constexpr int kGradientInputCount = kInputHalfOcclusionVeryHigh;

// The number of one of our inputs.
constexpr bool isGradientInput(int paramNb) {
    return paramNb >= kInputBump && paramNb <= kGradientInputCount;
}
// The inputs that light the spot (the picked light's incidences and the
// ambient, diffuse, specular and Phong sums).
constexpr bool isLightingInput(int paramNb) {
    return paramNb == kInputLightIncidence ||
           (paramNb >= kInputLightSpecularIncidence && paramNb <= kInputGradientPhong);
}
// The ambient and half occlusion inputs, five quality levels each.
constexpr bool isOcclusionInput(int paramNb) {
    return paramNb >= kInputAmbientOcclusionPreview && paramNb <= kInputHalfOcclusionVeryHigh;
}

// The rows in the host's order, then one all-zero row that ends the table and
// is never handed to the host.
extern const std::array<LWTxtrParamDesc, kGradientInputCount + 1> GradientInputTable;

// evaluate, time and cleanup callbacks, handed to the host by value.
extern const LWTxtrParamFuncs gradientParamFuncs;

} // namespace ondle

#endif
