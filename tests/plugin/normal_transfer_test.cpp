#include "plugin/normal_transfer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ondle;

namespace {

void expectNear(const Vector3 &v, const Vector3 &w, double eps = 1e-12) {
    EXPECT_NEAR(v.x, w.x, eps);
    EXPECT_NEAR(v.y, w.y, eps);
    EXPECT_NEAR(v.z, w.z, eps);
}

// A flat, undeformed polygon facing `normal` with first edge `edge`, seen
// through identity transforms.
TransferInputs undeformed(const Vector3 &normal, const Vector3 &edge, const Vector3 &t) {
    TransferInputs in;
    in.W = in.W0 = normalized(normal);
    in.t = t;
    in.p = 1.0;
    in.Nr = in.Nd = normal;
    in.Er = in.Ed = edge;
    in.Fd = in.gNorm = normal;
    in.oXfrm = in.wXfrm = Matrix3::identity();
    return in;
}

} // namespace

TEST(EncodeNormalColor, MapsUnitObjectNormalToColour) {
    expectNear(encodeNormalColor({0, 0, 2}, Matrix3::identity()), {0.5, 0.5, 1.0});
    expectNear(encodeNormalColor({0, 0, 0}, Matrix3::identity()), {0.5, 0.5, 0.5});
    const double swapXZ[9] = {0, 0, 1, 0, 1, 0, 1, 0, 0};
    expectNear(encodeNormalColor({0, 0, -3}, Matrix3::fromArray(swapXZ)), {0.0, 0.5, 0.5});
}

TEST(DecodeMapNormal, InvertsEncodingAndNormalises) {
    expectNear(decodeMapNormal(0.5, 0.5, 1.0), {0, 0, 1});
    const double k = 1.0 / std::sqrt(3.0);
    expectNear(decodeMapNormal(0, 0, 0), {-k, -k, -k});
    expectNear(decodeMapNormal(0.5, 0.5, 0.5), {0, 0, 0});
}

TEST(TransferNormal, UndeformedIdentityPassesMapNormalThrough) {
    const double s = std::sqrt(0.5);
    struct Case {
        Vector3 normal, edge;
    } cases[] = {
        {{0, 0, 1}, {1, 0, 0}}, {{0, 0, -1}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}}, {{s, s, 0}, {0, 0, 1}},  {{0, -s, s}, {1, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.normal.x << "," << c.normal.y << "," << c.normal.z);
        // The object-space map normal equals the face normal: it comes back unchanged.
        const TransferredNormals r = transferNormal(undeformed(c.normal, c.edge, c.normal));
        expectNear(r.wNorm, c.normal);
        expectNear(r.wNorm0, c.normal);
        // Any other map normal also comes back unchanged.
        const Vector3 t = normalized({0.3, -0.2, 0.9});
        expectNear(transferNormal(undeformed(c.normal, c.edge, t)).wNorm, t);
    }
}

TEST(TransferNormal, ZeroPercentGivesIncomingUnitNormals) {
    TransferInputs in = undeformed({0, 0, 1}, {1, 0, 0}, {1, 0, 0});
    in.p = 0.0;
    in.W0 = normalized({0, 1, 1});
    in.W = normalized({0, 1, 2});
    const TransferredNormals r = transferNormal(in);
    expectNear(r.wNorm0, in.W0);
    expectNear(r.wNorm, in.W);
}

TEST(TransferNormal, HalfPercentLeavesBlendUnnormalised) {
    TransferInputs in = undeformed({0, 0, 1}, {1, 0, 0}, {1, 0, 0});
    in.p = 0.5;
    const TransferredNormals r = transferNormal(in);
    EXPECT_LT(length(r.wNorm0), 1.0);
    expectNear(r.wNorm0, {0.5, 0, 0.5});
    expectNear(r.wNorm, normalized({1, 0, 1}));
}

TEST(TransferNormal, BumpPerturbationIsAddedBack) {
    // The host's bump turned the normal from +z to (0.2, 0, 1) / |..|; that
    // turn, (0.196116, 0, -0.019419), is added to the mapped normal. A map
    // along the host's normal ends exactly on the bumped normal; a map along
    // +x ends just below it.
    struct Case {
        Vector3 map, wNorm0, wNorm;
    } cases[] = {
        {{0, 0, 1}, {0, 0, 1}, {0.19611613513818404, 0, 0.9805806756909202}},
        {{1, 0, 0}, {1, 0, 0}, {0.9998682332934866, 0, -0.01623317746351595}},
    };
    for (const Case &c : cases) {
        TransferInputs in = undeformed({0, 0, 1}, {1, 0, 0}, c.map);
        in.W = normalized({0.2, 0, 1});
        const TransferredNormals r = transferNormal(in);
        expectNear(r.wNorm0, c.wNorm0);
        expectNear(r.wNorm, c.wNorm);
    }
}

TEST(TransferNormal, BackFacingDeformedFaceFlipsFrameAndResult) {
    TransferInputs in = undeformed({0, 0, 1}, {1, 0, 0}, {0, 0, 1});
    in.gNorm = {0, 0, -1}; // Fd . gNorm < 0
    const TransferredNormals flipped = transferNormal(in);
    // Nd is negated and so is m: the flips cancel for the normal row.
    expectNear(flipped.wNorm0, {0, 0, 1});
    in.gNorm = {1, 0, 0}; // dot exactly 0 does not flip
    expectNear(transferNormal(in).wNorm0, {0, 0, 1});
    // A tangent map normal shows the flip: Ud and Vd keep their sign, so the
    // tangent part is negated by the final flip of m.
    in.gNorm = {0, 0, -1};
    in.t = {1, 0, 0};
    expectNear(transferNormal(in).wNorm0, {-1, 0, 0});
}

TEST(TransferNormal, BentPoseCarriesMapNormalWithFrame) {
    // Rest frame facing +z; deformed frame rotated 90 degrees about y (now facing +x).
    TransferInputs in = undeformed({0, 0, 1}, {1, 0, 0}, normalized({0.5, 0, 1}));
    in.Nd = in.Fd = in.gNorm = {1, 0, 0};
    in.Ed = {0, 0, -1};
    const TransferredNormals r = transferNormal(in);
    expectNear(r.wNorm, normalized({1, 0, -0.5}));
}

TEST(TransferNormal, ZeroEdgesKeepOnlyNormalRow) {
    TransferInputs in = undeformed({0, 0, 1}, {0, 0, 0}, {0, 0, 1});
    expectNear(transferNormal(in).wNorm, {0, 0, 1});
    in.t = {1, 0, 0}; // no tangent frame: the tangent part is lost
    expectNear(transferNormal(in).wNorm0, {0, 0, 0});
}
