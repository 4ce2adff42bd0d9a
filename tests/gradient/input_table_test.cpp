// The extra gradient inputs as the host's texture editor shows them. The
// input number (row + 1) is what the evaluation dispatches on and what saved
// gradient layers refer to, so the order is part of the contract.
#include <gtest/gtest.h>

#include "gradient/gradient_callbacks.h"
#include "gradient/input_table.h"

using ondle::GradientInputTable;

namespace {

constexpr double kHalfPi = 1.5707963267948966;

// The table as the host's texture editor shows it, stated literally: the
// number (row + 1), the name, the value kind (2 float, 3 distance, 4 weight,
// 5 angle), the flags, the item kind the user may pick (-1 none, 0 object,
// 1 light, 2 camera, 4 vertex map) and the range.
struct Row {
    int number;
    const char *name;
    int type, flags, itemType;
    double start, end;
};
// clang-format off
const Row kRows[36] = {
    {1, "Bump", 2, 4, -1, 0, 1},
    {2, "Slope", 2, 12, -1, 0, 1},
    {3, "Incidence Angle", 5, 12, -1, 0, kHalfPi},
    {4, "Light Incidence", 5, 12, 1, 0, kHalfPi},
    {5, "Distance to Camera", 3, 4, 2, 0, 10},
    {6, "Distance to Object", 3, 4, 0, 0, 10},
    {7, "X Distance to Object", 3, 4, 0, 0, 10},
    {8, "Y Distance to Object", 3, 4, 0, 0, 10},
    {9, "Z Distance to Object", 3, 4, 0, 0, 10},
    {10, "Weight Map", 4, 4, 4, -1, 1},
    {11, "Surface Thickness", 3, 4, -1, 0, 1},
    {12, "Object X Axis", 5, 12, 0, -kHalfPi, kHalfPi},
    {13, "Object Y Axis", 5, 12, 0, -kHalfPi, kHalfPi},
    {14, "Object Z Axis", 5, 12, 0, -kHalfPi, kHalfPi},
    {15, "World X Axis", 5, 12, -1, -kHalfPi, kHalfPi},
    {16, "World Y Axis", 5, 12, -1, -kHalfPi, kHalfPi},
    {17, "World Z Axis", 5, 12, -1, -kHalfPi, kHalfPi},
    {18, "XY Distance to Object", 3, 4, 0, 0, 10},
    {19, "YZ Distance to Object", 3, 4, 0, 0, 10},
    {20, "ZX Distance to Object", 3, 4, 0, 0, 10},
    {21, "Light Specular Incidence", 2, 12, 1, 0, 1},
    {22, "Light Phong Incidence", 2, 12, 1, 0, 1},
    {23, "Gradient Ambient", 2, 4, -1, 0, 1},
    {24, "Gradient Diffuse", 2, 4, -1, 0, 1},
    {25, "Gradient Specular", 2, 4, -1, 0, 1},
    {26, "Gradient Phong", 2, 4, -1, 0, 1},
    {27, "Ambient Occlusion (Preview)", 2, 12, -1, 0, 1},
    {28, "Ambient Occlusion (Low)", 2, 12, -1, 0, 1},
    {29, "Ambient Occlusion (Medium)", 2, 12, -1, 0, 1},
    {30, "Ambient Occlusion (High)", 2, 12, -1, 0, 1},
    {31, "Ambient Occlusion (Very High)", 2, 12, -1, 0, 1},
    {32, "Half Occlusion (Preview)", 2, 12, -1, 0, 1},
    {33, "Half Occlusion (Low)", 2, 12, -1, 0, 1},
    {34, "Half Occlusion (Medium)", 2, 12, -1, 0, 1},
    {35, "Half Occlusion (High)", 2, 12, -1, 0, 1},
    {36, "Half Occlusion (Very High)", 2, 12, -1, 0, 1},
};
// clang-format on

} // namespace

TEST(GradientInputTable, NamesInHostOrderThenAnAllZeroRow) {
    for (const Row &expected : kRows)
        EXPECT_STREQ(GradientInputTable[expected.number - 1].name, expected.name)
            << "input " << expected.number;
    const LWTxtrParamDesc &end = GradientInputTable[36];
    EXPECT_EQ(end.name, nullptr);
    EXPECT_EQ(end.start, 0.0);
    EXPECT_EQ(end.end, 0.0);
    EXPECT_EQ(end.type | end.flags | end.itemType, 0);
    EXPECT_EQ(end.itemID, nullptr);
    EXPECT_EQ(end.itemName, nullptr);
}

TEST(GradientInputTable, KindsFlagsItemsAndRanges) {
    for (const Row &expected : kRows) {
        const LWTxtrParamDesc &row = GradientInputTable[expected.number - 1];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(row.type, expected.type);
        EXPECT_EQ(row.flags, expected.flags);
        EXPECT_EQ(row.itemType, expected.itemType);
        EXPECT_EQ(row.start, expected.start); // exact: the bounds are the very doubles
        EXPECT_EQ(row.end, expected.end);
        EXPECT_EQ(row.itemID, nullptr);
        EXPECT_EQ(row.itemName, nullptr);
    }
}

TEST(GradientInputTable, CallbackRecordNamesTheThreeCallbacks) {
    EXPECT_EQ(ondle::gradientParamFuncs.paramEvaluate, &ondle::evaluateGradientInput);
    EXPECT_EQ(ondle::gradientParamFuncs.paramTime, &ondle::createGradientContext);
    EXPECT_EQ(ondle::gradientParamFuncs.paramCleanup, &ondle::destroyGradientContext);
}
