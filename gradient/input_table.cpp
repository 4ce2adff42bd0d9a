#include "gradient/input_table.h"

#include "gradient/gradient_callbacks.h"

namespace ondle {

namespace {

// The double nearest to pi / 2.
constexpr double kHalfPi = 1.5707963267948966;

// Bit 4 is set on every input; bit 8 marks the slope, incidence, axis and
// occlusion inputs.
constexpr int kPlain = 4;
constexpr int kMarked = 12;

constexpr int kNoItem = -1;

constexpr LWTxtrParamDesc row(const char *name, double start, double end, int type, int flags,
                              int itemType) {
    return {name, start, end, type, flags, itemType, nullptr, nullptr};
}

} // namespace

const LWTxtrParamDesc GradientInputTable[kGradientInputCount + 1] = {
    row("Bump", 0, 1, LWGI_FLOAT, kPlain, kNoItem),
    row("Slope", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row("Incidence Angle", 0, kHalfPi, LWGI_ANGLE, kMarked, kNoItem),
    row("Light Incidence", 0, kHalfPi, LWGI_ANGLE, kMarked, LWI_LIGHT),
    row("Distance to Camera", 0, 10, LWGI_DISTANCE, kPlain, LWI_CAMERA),
    row("Distance to Object", 0, 10, LWGI_DISTANCE, kPlain, LWI_OBJECT),
    row("X Distance to Object", 0, 10, LWGI_DISTANCE, kPlain, LWI_OBJECT),
    row("Y Distance to Object", 0, 10, LWGI_DISTANCE, kPlain, LWI_OBJECT),
    row("Z Distance to Object", 0, 10, LWGI_DISTANCE, kPlain, LWI_OBJECT),
    row("Weight Map", -1, 1, LWGI_WEIGHT, kPlain, LWGI_VMAP),
    row("Surface Thickness", 0, 1, LWGI_DISTANCE, kPlain, kNoItem),
    row("Object X Axis", -kHalfPi, kHalfPi, LWGI_ANGLE, kMarked, LWI_OBJECT),
    row("Object Y Axis", -kHalfPi, kHalfPi, LWGI_ANGLE, kMarked, LWI_OBJECT),
    row("Object Z Axis", -kHalfPi, kHalfPi, LWGI_ANGLE, kMarked, LWI_OBJECT),
    row("World X Axis", -kHalfPi, kHalfPi, LWGI_ANGLE, kMarked, kNoItem),
    row("World Y Axis", -kHalfPi, kHalfPi, LWGI_ANGLE, kMarked, kNoItem),
    row("World Z Axis", -kHalfPi, kHalfPi, LWGI_ANGLE, kMarked, kNoItem),
    row("XY Distance to Object", 0, 10, LWGI_DISTANCE, kPlain, LWI_OBJECT),
    row("YZ Distance to Object", 0, 10, LWGI_DISTANCE, kPlain, LWI_OBJECT),
    row("ZX Distance to Object", 0, 10, LWGI_DISTANCE, kPlain, LWI_OBJECT),
    row("Light Specular Incidence", 0, 1, LWGI_FLOAT, kMarked, LWI_LIGHT),
    row("Light Phong Incidence", 0, 1, LWGI_FLOAT, kMarked, LWI_LIGHT),
    row("Gradient Ambient", 0, 1, LWGI_FLOAT, kPlain, kNoItem),
    row("Gradient Diffuse", 0, 1, LWGI_FLOAT, kPlain, kNoItem),
    row("Gradient Specular", 0, 1, LWGI_FLOAT, kPlain, kNoItem),
    row("Gradient Phong", 0, 1, LWGI_FLOAT, kPlain, kNoItem),
    row("Ambient Occlusion (Preview)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row("Ambient Occlusion (Low)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row("Ambient Occlusion (Medium)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row("Ambient Occlusion (High)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row("Ambient Occlusion (Very High)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row("Half Occlusion (Preview)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row("Half Occlusion (Low)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row("Half Occlusion (Medium)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row("Half Occlusion (High)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row("Half Occlusion (Very High)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row(nullptr, 0, 0, 0, 0, 0),
};

const LWTxtrParamFuncs gradientParamFuncs = {evaluateGradientInput, createGradientContext,
                                             destroyGradientContext};

} // namespace ondle
