/*
 * Checks the vector and matrix helpers, then polygonEdgeFrame, on small inputs worked out by hand.
 * Exact equality is used for most results, and expectVec's tolerance where square roots round.
 * FakeMesh holds two position sets, so the edge-frame tests also show which one each PositionSet
 * reads.
 */
#include "math/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/edge_frame.h"
#include "tests/support/fake_mesh.h"

using namespace ondle;

namespace {

void expectVec(const Vector3 &v, double x, double y, double z, double eps = 1e-15) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

} // namespace

// One NaN component makes the squared length NaN, and the whole vector must then become zero, both
// as the return value and in the argument.
TEST(Normalize, ZeroRuleCoversZeroAndNotANumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Vector3 cases[] = {{0, 0, 0}, {nan, 1, 0}, {0, 0, nan}};
    for (const Vector3 &c : cases) {
        Vector3 v = c;
        const Vector3 r = normalize(v);
        EXPECT_EQ(r, Vector3(0, 0, 0));
        EXPECT_EQ(v, Vector3(0, 0, 0));
        EXPECT_EQ(normalized(c), Vector3(0, 0, 0));
    }
}

TEST(Normalize, DividesByLengthWithoutTolerance) {
    Vector3 v{3, 0, 4};
    normalize(v);
    expectVec(v, 0.6, 0, 0.8);
    // 1e-150 squared is 1e-300, still above zero, so this vector reaches unit length; an epsilon
    // test would lose it.
    EXPECT_EQ(normalized({1e-150, 0, 0}), Vector3(1, 0, 0));
    // The squared length underflows to exactly 0 here: the zero rule applies.
    EXPECT_EQ(normalized({1e-300, 0, 0}), Vector3(0, 0, 0));
    const Vector3 kept{3, 0, 4};
    (void)normalized(kept);
    EXPECT_EQ(kept, Vector3(3, 0, 4));
}

TEST(Cross, OperandOrderIsRightHanded) {
    EXPECT_EQ(cross({1, 0, 0}, {0, 1, 0}), Vector3(0, 0, 1));
    EXPECT_EQ(cross({0, 1, 0}, {1, 0, 0}), Vector3(0, 0, -1));
    EXPECT_EQ(cross({2, 0, 0}, {4, 0, 0}), Vector3(0, 0, 0));
    EXPECT_EQ(cross({1, 2, 3}, {4, 5, 6}), Vector3(-3, 6, -3));
}

TEST(Transform, RowOrderMatrixTimesColumn) {
    const double swap[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(transform(Matrix3::fromArray(swap), {1, 2, 3}), Vector3(2, 1, 3));
    const double m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Picks the first column. A transposed read would give 1, 2, 3, which the symmetric swap
    // matrix cannot reveal.
    EXPECT_EQ(transform(Matrix3::fromArray(m), {1, 0, 0}), Vector3(1, 4, 7));
    EXPECT_EQ(transform(Matrix3::fromArray(m), {0, 0, 2}), Vector3(6, 12, 18));
}

TEST(Reflect, NormalisesBothInputsFirst) {
    const double h = std::sqrt(2.0) / 2.0;
    expectVec(reflect({1, 1, 0}, {0, 2, 0}), h, -h, 0);
    // A zero normal stays zero when normalised, so only the direction's own scaling to unit length
    // remains.
    expectVec(reflect({0, 0, 5}, {0, 0, 0}), 0, 0, 1);
}

TEST(PolygonEdgeFrame, SquareGivesUnitNormalAndFirstEdge) {
    FakeMesh mesh;
    mesh.points = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    mesh.other = {{0, 0, 0}, {0, 2, 0}, {0, 2, 2}, {0, 0, 2}};
    mesh.polygons = {{0, 1, 2, 3}, {0, 1}};
    Vector3 n, e;
    ASSERT_TRUE(polygonEdgeFrame(mesh.info(), mesh.polygon(0), PositionSet::Rest, n, e));
    EXPECT_EQ(n, Vector3(0, 0, 1));
    EXPECT_EQ(e, Vector3(1, 0, 0));
    ASSERT_TRUE(polygonEdgeFrame(mesh.info(), mesh.polygon(0), PositionSet::Deformed, n, e));
    EXPECT_EQ(n, Vector3(1, 0, 0));
    EXPECT_EQ(e, Vector3(0, 1, 0));

    Vector3 keepN{7, 7, 7}, keepE{8, 8, 8};
    // Two vertices span no plane: the call fails and must leave both outputs as they were.
    EXPECT_FALSE(polygonEdgeFrame(mesh.info(), mesh.polygon(1), PositionSet::Rest, keepN, keepE));
    EXPECT_EQ(keepN, Vector3(7, 7, 7));
    EXPECT_EQ(keepE, Vector3(8, 8, 8));
}

// The normal is the cross product of two unit edges and is not normalised again. Here (1, 0, 0)
// and (1, 1, 0) meet at 45 degrees, giving a length of sqrt(0.5); the square's right angle gives
// 1.
TEST(PolygonEdgeFrame, FaceNormalIsSineOfCornerAngle) {
    FakeMesh mesh;
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    mesh.polygons = {{0, 1, 2}};
    Vector3 n, e;
    ASSERT_TRUE(polygonEdgeFrame(mesh.info(), mesh.polygon(0), PositionSet::Rest, n, e));
    expectVec(n, 0, 0, std::sqrt(0.5));
}
