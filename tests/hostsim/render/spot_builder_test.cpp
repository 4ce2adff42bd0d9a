// The shader access record the stand-in host builds for a spot: positions,
// its own smooth normals (summed, or read from the mesh's corner table), the
// points around the spot and the transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "hostsim/render/corner_normals.h"
#include "hostsim/render/spot_builder.h"

using hostsim::Vec3;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Two unit quads sharing the edge x = 1, the second folded up by `degrees`.
void makeFold(hostsim::Object &o, double degrees) {
    const double r = degrees * kPi / 180.0;
    const float cx = float(1 + std::cos(r)), cz = float(std::sin(r));
    o.mesh().basePositions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {cx, 0, cz}, {cx, 1, cz}};
    hostsim::Polygon a, b;
    a.vertices = {0, 2, 3, 1};
    b.vertices = {2, 4, 5, 3};
    o.mesh().polygons = {a, b};
}

void expectNear(const double *v, const Vec3 &w, double tol, const char *what) {
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(v[k], w[k], tol) << what << " [" << k << "]";
}

} // namespace

TEST(SpotBuilder, SmoothsAcrossEdgesWithinTheSurfacesAngleOnly) {
    hostsim::Scene scene;
    hostsim::Object &o = scene.addObject("fold");
    makeFold(o, 60);
    hostsim::Surface &s = scene.addSurface("Fold", "fold");
    const double c = std::cos(kPi / 3), sn = std::sin(kPi / 3);
    const Vec3 second{-sn, 0, c}; // the folded quad's normal
    const Vec3 bisector{-sn / std::sqrt(2 + 2 * c), 0, (1 + c) / std::sqrt(2 + 2 * c)};
    struct Case {
        std::optional<double> angle;
        Vec3 atEdge; // normal of quad 0 at the shared edge
    };
    for (const Case &k :
         {Case{std::nullopt, {0, 0, 1}}, Case{0.5, {0, 0, 1}}, Case{1.1, bisector}}) {
        SCOPED_TRACE(k.angle ? *k.angle : -1.0);
        s.smoothingAngle = k.angle;
        hostsim::SpotBuilder spots(o, &s);
        const LWShaderAccess edge = spots.build({0, {0, 0.5, 0.5, 0}});
        expectNear(edge.wNorm, k.atEdge, 1e-6, "wNorm at the edge");
        expectNear(edge.wNorm0, k.atEdge, 1e-6, "wNorm0 at the edge");
        expectNear(edge.gNorm, {0, 0, 1}, 1e-6, "gNorm");
        // The far edge of quad 0 touches only quad 0.
        const LWShaderAccess far = spots.build({0, {0.5, 0, 0, 0.5}});
        expectNear(far.wNorm, {0, 0, 1}, 1e-6, "wNorm at the far edge");
        const LWShaderAccess other = spots.build({1, {0, 0.5, 0.5, 0}});
        expectNear(other.gNorm, second, 1e-6, "gNorm of the folded quad");
    }
}

TEST(SpotBuilder, PlacesTheSpotInWorldSpaceWithBothTransforms) {
    hostsim::Scene scene;
    hostsim::Object &o = scene.addObject("fold");
    makeFold(o, 0);
    o.mesh().otherPositions = o.mesh().basePositions;
    for (auto &p : o.mesh().otherPositions)
        p[2] += 2.0f; // the deformed pose is the one placed
    o.motion.rotation = {90, 0, 0};
    o.motion.position = {10, 0, 0};
    o.motion.velocity = {0, 4, 0};
    hostsim::SpotBuilder spots(o, nullptr, 0.5);
    hostsim::SpotRequest r{0, {0.25, 0.25, 0.25, 0.25}, {14, 2, 5}, 0.01, 3, 4};
    const LWShaderAccess a = spots.build(r);
    expectNear(a.oPos, {0.5, 0.5, 2.0}, 1e-6, "oPos");
    // Heading 90: object (x, y, z) -> world (z, y, -x); then moved to (10, 2, 0).
    expectNear(a.wPos, {12.0, 2.5, -0.5}, 1e-6, "wPos");
    expectNear(a.gNorm, {1, 0, 0}, 1e-9, "gNorm");
    expectNear(a.wNorm, {1, 0, 0}, 1e-9, "wNorm");
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double p = 0;
            for (int k = 0; k < 3; ++k)
                p += a.oXfrm[3 * i + k] * a.wXfrm[3 * k + j];
            EXPECT_NEAR(p, i == j ? 1.0 : 0.0, 1e-12) << "oXfrm wXfrm";
        }
    EXPECT_NEAR(a.wXfrm[2], 1.0, 1e-12); // row order: world x takes object z
    EXPECT_NEAR(a.rayLength, std::sqrt(4 + 0.25 + 30.25), 1e-9);
    EXPECT_NEAR(a.cosine, 2.0 / a.rayLength, 1e-9); // the ray comes from +x
    EXPECT_EQ(a.spotSize, 0.01);
    EXPECT_EQ(a.sx, 3);
    EXPECT_EQ(a.sy, 4);
    EXPECT_EQ(a.objID, o.id());
    EXPECT_EQ(a.polygon, hostsim::polygonHandle(0));
    EXPECT_EQ(a.polNum, 0);
    // Point 2 is object (1, 0, 2): world (12, 2, -1).
    EXPECT_EQ(a.verts[1], hostsim::pointHandle(2));
    EXPECT_FLOAT_EQ(a.vertsWPos[1][0], 12.0f);
    EXPECT_FLOAT_EQ(a.vertsWPos[1][1], 2.0f);
    EXPECT_FLOAT_EQ(a.vertsWPos[1][2], -1.0f);

    // A caller that sets the ray itself (a bake) gets the same record
    // without it.
    r.fromRay = false;
    LWShaderAccess noRay = spots.build(r);
    EXPECT_EQ(noRay.rayLength, 0.0);
    EXPECT_EQ(noRay.cosine, 0.0);
    expectNear(noRay.raySource, {0, 0, 0}, 0.0, "raySource");
    std::memcpy(noRay.raySource, a.raySource, sizeof a.raySource);
    noRay.rayLength = a.rayLength;
    noRay.cosine = a.cosine;
    EXPECT_EQ(std::memcmp(&noRay, &a, sizeof a), 0);
}

TEST(SpotBuilder, KeepsTheFourHeaviestPointsOfALargerPolygonInVertexOrder) {
    hostsim::Scene scene;
    hostsim::Object &o = scene.addObject("hexagon");
    hostsim::Polygon hex;
    for (int i = 0; i < 6; ++i) {
        const double a = i * kPi / 3;
        o.mesh().basePositions.push_back({float(std::cos(a)), float(std::sin(a)), 0});
        hex.vertices.push_back(i);
    }
    o.mesh().polygons = {hex};
    hostsim::SpotBuilder spots(o, nullptr);
    const LWShaderAccess a = spots.build({0, {0.05, 0.3, 0.1, 0.02, 0.2, 0.33}});
    const int expected[4] = {1, 2, 4, 5};
    const float weights[4] = {0.3f, 0.1f, 0.2f, 0.33f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a.verts[k], hostsim::pointHandle(expected[k])) << k;
        EXPECT_EQ(a.weights[k], weights[k]) << k;
    }

    // A triangle fills three slots; the fourth stays empty.
    hostsim::Polygon tri;
    tri.vertices = {0, 1, 2};
    o.mesh().polygons = {tri};
    hostsim::SpotBuilder triangles(o, nullptr);
    const LWShaderAccess t =
        triangles.build({0, hostsim::SpotBuilder::fanWeights(3, 0, 0.25, 0.5)});
    EXPECT_EQ(t.verts[3], nullptr);
    EXPECT_EQ(t.weights[3], 0.0f);
    EXPECT_FLOAT_EQ(t.weights[0], 0.25f);
    EXPECT_FLOAT_EQ(t.weights[1], 0.25f);
    EXPECT_FLOAT_EQ(t.weights[2], 0.5f);
}

TEST(SpotBuilder, RejectsSpotsItCannotPlace) {
    hostsim::Scene scene;
    hostsim::Object &o = scene.addObject("fold");
    makeFold(o, 0);
    hostsim::SpotBuilder spots(o, nullptr);
    EXPECT_THROW(spots.build({2, {0.25, 0.25, 0.25, 0.25}}), std::out_of_range);
    EXPECT_THROW(spots.build({-1, {0.25, 0.25, 0.25, 0.25}}), std::out_of_range);
    EXPECT_THROW(spots.build({0, {0.5, 0.5}}), std::out_of_range);
    EXPECT_THROW(hostsim::SpotBuilder::fanWeights(4, 2, 0.1, 0.1), std::out_of_range);
    EXPECT_EQ(hostsim::SpotBuilder::fanWeights(5, 2, 0.25, 0.5),
              (std::vector<double>{0.25, 0, 0, 0.25, 0.5}));
}

// A bake reads the corners' normals from one table of the mesh, made from
// the builders of all its surfaces: every spot a builder makes on its own
// polygons is the record it makes by summing, to the bit, and a builder
// asked about another surface's polygon still sums at its own angle.
TEST(SpotBuilder, TheMeshsCornerTableGivesTheRecordsOfSumming) {
    hostsim::Scene scene;
    hostsim::Object &o = scene.addObject("fold");
    makeFold(o, 50);
    hostsim::Surface &smooth = scene.addSurface("Smooth", "fold");
    hostsim::Surface &flat = scene.addSurface("Flat", "fold");
    smooth.smoothingAngle = 1.1;
    flat.smoothingAngle = 0.5;
    std::vector<std::unique_ptr<hostsim::SpotBuilder>> builders;
    builders.push_back(std::make_unique<hostsim::SpotBuilder>(o, &smooth));
    builders.push_back(std::make_unique<hostsim::SpotBuilder>(o, &flat));
    const std::vector<int> builderOf = {0, 1};
    const hostsim::SpotBuilder summing0(o, &smooth), summing1(o, &flat);
    const hostsim::SpotBuilder *summing[2] = {&summing0, &summing1};

    const hostsim::CornerNormals table(o.mesh(), builders, builderOf, 3);
    for (const auto &b : builders)
        b->useCornerNormals(&table);
    for (int p = 0; p < 2; ++p)
        for (const std::vector<double> &w :
             {std::vector<double>{0, 0.5, 0.5, 0}, std::vector<double>{0.1, 0.2, 0.3, 0.4}}) {
            const LWShaderAccess read = builders[static_cast<size_t>(p)]->build({p, w});
            const LWShaderAccess summed = summing[p]->build({p, w});
            EXPECT_EQ(std::memcmp(&read, &summed, sizeof read), 0) << "polygon " << p;
        }
    // Corner 3 of polygon 1 lies on the fold: smooth at 1.1 rad, flat at 0.5.
    const Vec3 own = builders[0]->vertexNormal(1, 3);
    const Vec3 sums = summing0.vertexNormal(1, 3);
    EXPECT_EQ(own, sums);
    EXPECT_NE(table.at(1, 3), sums);
}
