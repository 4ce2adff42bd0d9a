// Bend and twist: the deformed pose against closed forms, the rest pose and
// the topology left alone.
#include "hostsim/scene/deformers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "hostsim/scene/mesh_builders.h"

using namespace hostsim;

namespace {
constexpr double kPi = 3.14159265358979323846;
}

TEST(Deformers, BendKeepsLengthAndRollsOntoACircle) {
    for (double angle : {kPi / 2, -kPi / 3, 2 * kPi, 0.0}) {
        SCOPED_TRACE(angle);
        Mesh strip = makeGrid(16, 1, 0.25); // 4 long, from x = 0
        const Mesh rest = strip;
        bend(strip, angle);
        ASSERT_EQ(strip.otherPositions.size(), strip.basePositions.size());
        EXPECT_EQ(strip.basePositions, rest.basePositions);
        for (size_t i = 0; i < strip.basePositions.size(); ++i) {
            const Vec3f &p = strip.basePositions[i], &q = strip.otherPositions[i];
            EXPECT_EQ(q[1], p[1]) << "y is the bend's axis";
            if (angle == 0.0) {
                EXPECT_EQ(q, p);
                continue;
            }
            // A line of z = 0 lies on the circle of radius 4 / angle about
            // (0, *, 4 / angle), at arc length x from the start.
            const double radius = 4.0 / angle, theta = p[0] / radius;
            EXPECT_NEAR(q[0], radius * std::sin(theta), 1e-5);
            EXPECT_NEAR(q[2], radius * (1 - std::cos(theta)), 1e-5);
        }
    }
}

TEST(Deformers, BendOfAFlatMeshOrAnEmptyOneCopies) {
    Mesh column;
    column.basePositions = {{1, 0, 0}, {1, 2, 0}, {1, 2, 3}};
    bend(column, 1.0); // no extent along x
    EXPECT_EQ(column.otherPositions, column.basePositions);
    Mesh empty;
    bend(empty, 1.0);
    twist(empty, 1.0);
    EXPECT_TRUE(empty.otherPositions.empty());
}

TEST(Deformers, TwistTurnsEachLevelAboutY) {
    Mesh cylinder = makeCylinder(8, 4, 1.0, 2.0);
    const double angle = kPi / 2;
    twist(cylinder, angle);
    for (size_t i = 0; i < cylinder.basePositions.size(); ++i) {
        const Vec3f &p = cylinder.basePositions[i], &q = cylinder.otherPositions[i];
        EXPECT_EQ(q[1], p[1]);
        EXPECT_NEAR(std::hypot(q[0], q[2]), std::hypot(p[0], p[2]), 1e-6);
        const double turn = angle * (p[1] + 1.0) / 2.0;
        const double before = std::atan2(p[2], p[0]), after = std::atan2(q[2], q[0]);
        EXPECT_NEAR(std::remainder(after - before - turn, 2 * kPi), 0.0, 1e-5);
    }
}
