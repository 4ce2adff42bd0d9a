// The frame at a spot as packages build it, and the two ways through it:
// encoding must be the exact inverse of the decoder's matrix, which for a
// frame that is neither unit nor orthogonal differs from its transpose.
#include <gtest/gtest.h>

#include <cmath>

#include "hostsim/scene/tangent_space.h"
#include "hostsim/scene/vec_math.h"

using hostsim::SpotFrame;
using hostsim::Vec3;

namespace {

double degreesBetween(const Vec3 &a, const Vec3 &b) {
    const double c = hostsim::dot(hostsim::unit(a), hostsim::unit(b));
    return std::acos(std::fmax(-1.0, std::fmin(1.0, c))) * 180.0 / 3.14159265358979323846;
}

} // namespace

TEST(TangentSpace, EncodingIsTheDecodersExactInverseOnASkewedFrame) {
    SpotFrame f;
    f.t = {0.9, 0.3, 0.25}; // not unit, not at right angles to n
    f.n = {0.1, -0.2, 1.1};
    f.b = {0.35, 1.2, -0.1};
    for (const Vec3 &n : {Vec3{0, 0, 1}, Vec3{0.6, -0.3, 0.74}, Vec3{-0.2, 0.9, 0.4}}) {
        const auto t = hostsim::tangentFromObject(f, n);
        ASSERT_TRUE(t);
        EXPECT_NEAR(hostsim::dot(*t, *t), 1.0, 1e-12);
        const auto back = hostsim::objectFromTangent(f, *t);
        ASSERT_TRUE(back);
        EXPECT_LT(degreesBetween(*back, n), 1e-9);
        // Through the transpose the decoder would be visibly off.
        const Vec3 u = hostsim::unit(n);
        const Vec3 transposed{hostsim::dot(f.t, u), hostsim::dot(f.b, u), hostsim::dot(f.n, u)};
        EXPECT_GT(degreesBetween(*hostsim::objectFromTangent(f, transposed), n), 1.0);
    }
    SpotFrame flat;
    flat.t = {1, 0, 0};
    flat.b = {2, 0, 0};
    flat.n = {0, 0, 1};
    EXPECT_FALSE(hostsim::tangentFromObject(flat, {0, 0, 1}));
}

// T and N weighted and not normalised, the sign's weighted sum deciding
// B = sign * (N x T).
TEST(TangentSpace, TheFrameAtASpotWeightsTheCornersAsADecoderDoes) {
    hostsim::Mesh mesh;
    mesh.basePositions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    hostsim::Polygon poly;
    poly.vertices = {0, 1, 2};
    poly.uvs = {{0, 0}, {1, 0}, {0, 1}};
    mesh.polygons = {poly};
    const hostsim::TangentFrames frames =
        hostsim::makeTangentFrames(mesh, {{Vec3{0, 0, 1}, Vec3{0, 0.6, 0.8}, Vec3{0, 0, 1}}});
    ASSERT_TRUE(frames.describes(mesh));
    const double w[3] = {0.5, 0.5, 0.0};
    const SpotFrame f = hostsim::frameAt(frames, 0, w);
    EXPECT_NEAR(f.n[1], 0.3, 1e-6);
    EXPECT_NEAR(f.n[2], 0.9, 1e-6);
    // u runs along x and v along y: the handedness is kept, sign +1.
    EXPECT_GT(f.t[0], 0.9);
    const Vec3 nxt{f.n[1] * f.t[2] - f.n[2] * f.t[1], f.n[2] * f.t[0] - f.n[0] * f.t[2],
                   f.n[0] * f.t[1] - f.n[1] * f.t[0]};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(f.b[k], nxt[k], 1e-12);
    EXPECT_THROW(hostsim::makeTangentFrames(mesh, {{Vec3{0, 0, 1}}}), std::invalid_argument);
}

TEST(TangentSpace, GreenDownTurnsTheSecondChannelOver) {
    float rgb[3];
    hostsim::colourOf({0.36, 0.48, 0.8}, rgb, hostsim::GreenAxis::Down);
    const Vec3 n = hostsim::normalOfColour(rgb, hostsim::GreenAxis::Down);
    EXPECT_NEAR(n[1], 0.48, 1e-6);
    EXPECT_NEAR(rgb[1], (1.0 - 0.48) / 2.0, 1e-6);
    EXPECT_FALSE(hostsim::greenAxisByName("y"));
    EXPECT_EQ(hostsim::greenAxisByName("-y"), hostsim::GreenAxis::Down);
}
