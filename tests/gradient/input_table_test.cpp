// The extra gradient inputs as the host's texture editor shows them. The
// input number (row + 1) is what the evaluation dispatches on and what saved
// gradient layers refer to, so the order is part of the contract.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gradient/gradient_callbacks.h"
#include "gradient/input_table.h"

using ondle::GradientInputTable;

namespace {

const char *const kNames[36] = {"Bump",
                                "Slope",
                                "Incidence Angle",
                                "Light Incidence",
                                "Distance to Camera",
                                "Distance to Object",
                                "X Distance to Object",
                                "Y Distance to Object",
                                "Z Distance to Object",
                                "Weight Map",
                                "Surface Thickness",
                                "Object X Axis",
                                "Object Y Axis",
                                "Object Z Axis",
                                "World X Axis",
                                "World Y Axis",
                                "World Z Axis",
                                "XY Distance to Object",
                                "YZ Distance to Object",
                                "ZX Distance to Object",
                                "Light Specular Incidence",
                                "Light Phong Incidence",
                                "Gradient Ambient",
                                "Gradient Diffuse",
                                "Gradient Specular",
                                "Gradient Phong",
                                "Ambient Occlusion (Preview)",
                                "Ambient Occlusion (Low)",
                                "Ambient Occlusion (Medium)",
                                "Ambient Occlusion (High)",
                                "Ambient Occlusion (Very High)",
                                "Half Occlusion (Preview)",
                                "Half Occlusion (Low)",
                                "Half Occlusion (Medium)",
                                "Half Occlusion (High)",
                                "Half Occlusion (Very High)"};

constexpr double kHalfPi = 1.5707963267948966;

// Input numbers, counted from 1, by the property they share.
const std::set<int> kAngles = {3, 4, 12, 13, 14, 15, 16, 17};
const std::set<int> kDistances = {5, 6, 7, 8, 9, 11, 18, 19, 20};
const std::set<int> kSecondFlag = {2,  3,  4,  12, 13, 14, 15, 16, 17, 21, 22,
                                   27, 28, 29, 30, 31, 32, 33, 34, 35, 36};
const std::set<int> kObjectPick = {6, 7, 8, 9, 12, 13, 14, 18, 19, 20};
const std::set<int> kLightPick = {4, 21, 22};
const std::set<int> kSignedAngles = {12, 13, 14, 15, 16, 17};

} // namespace

TEST(GradientInputTable, NamesInHostOrderThenAnAllZeroRow) {
    for (int i = 0; i < 36; ++i)
        EXPECT_STREQ(GradientInputTable[i].name, kNames[i]) << "input " << i + 1;
    const LWTxtrParamDesc &end = GradientInputTable[36];
    EXPECT_EQ(end.name, nullptr);
    EXPECT_EQ(end.start, 0.0);
    EXPECT_EQ(end.end, 0.0);
    EXPECT_EQ(end.type | end.flags | end.itemType, 0);
    EXPECT_EQ(end.itemID, nullptr);
    EXPECT_EQ(end.itemName, nullptr);
}

TEST(GradientInputTable, KindsFlagsItemsAndRanges) {
    for (int n = 1; n <= 36; ++n) {
        const LWTxtrParamDesc &row = GradientInputTable[n - 1];
        SCOPED_TRACE(row.name);
        const int type = kAngles.count(n) ? 5 : kDistances.count(n) ? 3 : n == 10 ? 4 : 2;
        EXPECT_EQ(row.type, type);
        EXPECT_EQ(row.flags, kSecondFlag.count(n) ? 12 : 4);

        int itemType = -1;
        if (kObjectPick.count(n))
            itemType = 0;
        else if (kLightPick.count(n))
            itemType = 1;
        else if (n == 5)
            itemType = 2;
        else if (n == 10)
            itemType = 4;
        EXPECT_EQ(row.itemType, itemType);

        double start = 0, end = 1;
        if (kSignedAngles.count(n))
            start = -kHalfPi, end = kHalfPi;
        else if (type == 5)
            end = kHalfPi;
        else if (type == 3 && n != 11)
            end = 10;
        else if (n == 10)
            start = -1;
        EXPECT_EQ(row.start, start); // exact: the bounds are the very doubles
        EXPECT_EQ(row.end, end);

        EXPECT_EQ(row.itemID, nullptr);
        EXPECT_EQ(row.itemName, nullptr);
    }
}

TEST(GradientInputTable, CallbackRecordNamesTheThreeCallbacks) {
    EXPECT_EQ(ondle::gradientParamFuncs.paramEvaluate, &ondle::evaluateGradientInput);
    EXPECT_EQ(ondle::gradientParamFuncs.paramTime, &ondle::createGradientContext);
    EXPECT_EQ(ondle::gradientParamFuncs.paramCleanup, &ondle::destroyGradientContext);
}
