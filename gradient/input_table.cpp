/*
 * Builds the table of gradient inputs that the host is shown, and bundles the callbacks that serve
 * them. Each row is first written next to its enum number, so that the order can be proved during
 * the build; hostRows then drops the numbers and keeps the bare descriptors. The registry hands
 * gradientParamFuncs to the host when it creates the context, then walks GradientInputTable row by
 * row until it meets a null name. Both objects are const and hold no state that changes at run
 * time.
 */
#include "gradient/input_table.h"

#include <cstddef>
#include <utility>

#include "gradient/gradient_callbacks.h"
#include "math/constants.h"

namespace ondle {

namespace {

// Bit 4 is set on every input; bit 8 marks the slope, incidence, axis and
// occlusion inputs.
constexpr int kPlain = 4;
constexpr int kMarked = 12;

// Goes in the item type column of rows that need no item picked: the world axes carry it where the
// object axes carry LWI_OBJECT.
constexpr int kNoItem = -1;

// A row and the input it describes, so that the order can be checked.
struct NumberedRow {
    GradientInput input;
    LWTxtrParamDesc desc;
};

// The descriptor is filled by position, so the arguments have to keep the order of its members;
// start and end are both doubles, and swapping them would still compile. The last two members are
// null in every row.
constexpr NumberedRow row(GradientInput input, const char *name, double start, double end, int type,
                          int flags, int itemType) {
    return {input, {name, start, end, type, flags, itemType, nullptr, nullptr}};
}

// clang-format off
constexpr NumberedRow kRows[] = {
    row(kInputBump, "Bump", 0, 1, LWGI_FLOAT, kPlain, kNoItem),
    row(kInputSlope, "Slope", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row(kInputIncidenceAngle, "Incidence Angle", 0, kHalfPi, LWGI_ANGLE, kMarked, kNoItem),
    row(kInputLightIncidence, "Light Incidence", 0, kHalfPi, LWGI_ANGLE, kMarked, LWI_LIGHT),
    row(kInputDistanceToCamera, "Distance to Camera", 0, 10, LWGI_DISTANCE, kPlain, LWI_CAMERA),
    row(kInputDistanceToObject, "Distance to Object", 0, 10, LWGI_DISTANCE, kPlain, LWI_OBJECT),
    row(kInputXDistanceToObject, "X Distance to Object", 0, 10, LWGI_DISTANCE, kPlain, LWI_OBJECT),
    row(kInputYDistanceToObject, "Y Distance to Object", 0, 10, LWGI_DISTANCE, kPlain, LWI_OBJECT),
    row(kInputZDistanceToObject, "Z Distance to Object", 0, 10, LWGI_DISTANCE, kPlain, LWI_OBJECT),
    row(kInputWeightMap, "Weight Map", -1, 1, LWGI_WEIGHT, kPlain, LWGI_VMAP),
    row(kInputSurfaceThickness, "Surface Thickness", 0, 1, LWGI_DISTANCE, kPlain, kNoItem),
    row(kInputObjectXAxis, "Object X Axis", -kHalfPi, kHalfPi, LWGI_ANGLE, kMarked, LWI_OBJECT),
    row(kInputObjectYAxis, "Object Y Axis", -kHalfPi, kHalfPi, LWGI_ANGLE, kMarked, LWI_OBJECT),
    row(kInputObjectZAxis, "Object Z Axis", -kHalfPi, kHalfPi, LWGI_ANGLE, kMarked, LWI_OBJECT),
    row(kInputWorldXAxis, "World X Axis", -kHalfPi, kHalfPi, LWGI_ANGLE, kMarked, kNoItem),
    row(kInputWorldYAxis, "World Y Axis", -kHalfPi, kHalfPi, LWGI_ANGLE, kMarked, kNoItem),
    row(kInputWorldZAxis, "World Z Axis", -kHalfPi, kHalfPi, LWGI_ANGLE, kMarked, kNoItem),
    row(kInputXYDistanceToObject, "XY Distance to Object", 0, 10, LWGI_DISTANCE, kPlain, LWI_OBJECT),
    row(kInputYZDistanceToObject, "YZ Distance to Object", 0, 10, LWGI_DISTANCE, kPlain, LWI_OBJECT),
    row(kInputZXDistanceToObject, "ZX Distance to Object", 0, 10, LWGI_DISTANCE, kPlain, LWI_OBJECT),
    row(kInputLightSpecularIncidence, "Light Specular Incidence", 0, 1, LWGI_FLOAT, kMarked, LWI_LIGHT),
    row(kInputLightPhongIncidence, "Light Phong Incidence", 0, 1, LWGI_FLOAT, kMarked, LWI_LIGHT),
    row(kInputGradientAmbient, "Gradient Ambient", 0, 1, LWGI_FLOAT, kPlain, kNoItem),
    row(kInputGradientDiffuse, "Gradient Diffuse", 0, 1, LWGI_FLOAT, kPlain, kNoItem),
    row(kInputGradientSpecular, "Gradient Specular", 0, 1, LWGI_FLOAT, kPlain, kNoItem),
    row(kInputGradientPhong, "Gradient Phong", 0, 1, LWGI_FLOAT, kPlain, kNoItem),
    row(kInputAmbientOcclusionPreview, "Ambient Occlusion (Preview)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row(kInputAmbientOcclusionLow, "Ambient Occlusion (Low)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row(kInputAmbientOcclusionMedium, "Ambient Occlusion (Medium)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row(kInputAmbientOcclusionHigh, "Ambient Occlusion (High)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row(kInputAmbientOcclusionVeryHigh, "Ambient Occlusion (Very High)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row(kInputHalfOcclusionPreview, "Half Occlusion (Preview)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row(kInputHalfOcclusionLow, "Half Occlusion (Low)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row(kInputHalfOcclusionMedium, "Half Occlusion (Medium)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row(kInputHalfOcclusionHigh, "Half Occlusion (High)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
    row(kInputHalfOcclusionVeryHigh, "Half Occlusion (Very High)", 0, 1, LWGI_FLOAT, kMarked, kNoItem),
};
// clang-format on

constexpr bool eachRowAtItsNumber() {
    // The count comes from the last enumerator, so a new input needs its enumerator, its row and a
    // kGradientInputCount that names the new last one. Comparing sizes first also keeps the loop
    // below inside the array.
    if (sizeof kRows / sizeof kRows[0] != kGradientInputCount)
        return false;
    // Indices start at 0 and input numbers at 1: kRows[9] has to hold kInputWeightMap, which is
    // 10.
    for (int i = 0; i < kGradientInputCount; ++i)
        if (kRows[i].input != i + 1)
            return false;
    return true;
}
// Moving a row renumbers every input after it in the scene files already
// saved: a row may only be added at the end.
static_assert(eachRowAtItsNumber(), "a gradient input row stands away from its number");

// The index pack runs from 0 to 35 and copies one descriptor per index, which with the closing row
// makes 37 elements. That closing row's null name is what stops the loop in registerInputs;
// without it the loop would run past the array.
template <std::size_t... I>
constexpr std::array<LWTxtrParamDesc, sizeof...(I) + 1> hostRows(std::index_sequence<I...>) {
    return {{kRows[I].desc..., LWTxtrParamDesc{nullptr, 0, 0, 0, 0, 0, nullptr, nullptr}}};
}

} // namespace

// The extern declaration in the header gives this const object external linkage; without that
// include it would be private to this source file.
const std::array<LWTxtrParamDesc, kGradientInputCount + 1> GradientInputTable =
    hostRows(std::make_index_sequence<kGradientInputCount>());

// The callbacks are noexcept, so an exception inside one ends the process instead of unwinding
// into the host.
const LWTxtrParamFuncs gradientParamFuncs = {evaluateGradientInput, createGradientContext,
                                             destroyGradientContext};

} // namespace ondle
