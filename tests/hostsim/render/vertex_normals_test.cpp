// The host's vertex normals by the object's NormalRule: angle-weighted sums,
// the mesh file's own normals, and those carried into a deformed pose.
#include <gtest/gtest.h>

#include <cmath>

#include "hostsim/render/spot_builder.h"
#include "hostsim/render/vertex_normals.h"
#include "hostsim/scene/vec_math.h"

using hostsim::Vec3;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A unit quad in z = 0 and, at its corner (1, 0, 0), a triangle folded up
// by 60 degrees whose angle there is 45 degrees; the quad's is 90.
void makeQuadAndTriangle(hostsim::Object &o) {
    const double r = 60 * kPi / 180.0;
    const float cx = float(1 + std::cos(r)), cz = float(std::sin(r));
    o.mesh().basePositions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {cx, 0, cz}, {cx, 1, cz}};
    hostsim::Polygon quad, triangle;
    quad.vertices = {0, 2, 3, 1};
    triangle.vertices = {2, 4, 5};
    o.mesh().polygons = {quad, triangle};
}

void expectNear(const Vec3 &v, const Vec3 &w, double tol) {
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(v[k], w[k], tol) << "[" << k << "]";
}

Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double degreesBetween(const Vec3 &a, const Vec3 &b) {
    return std::atan2(std::sqrt(hostsim::dot(cross(a, b), cross(a, b))), hostsim::dot(a, b)) *
           180.0 / kPi;
}

} // namespace

TEST(VertexNormals, WeighTheFaceNormalsOnceOrByTheirAngleAtThePoint) {
    hostsim::Scene scene;
    hostsim::Object &o = scene.addObject("fold");
    makeQuadAndTriangle(o);
    hostsim::Surface &s = scene.addSurface("Default", "fold");
    s.smoothingAngle = 1.1; // smooths across the 60 degree fold
    const Vec3 up{0, 0, 1}, folded{-std::sin(kPi / 3), 0, std::cos(kPi / 3)};
    struct Case {
        hostsim::NormalWeighting weighting;
        double quadWeight, triangleWeight;
    };
    for (const Case &k : {Case{hostsim::NormalWeighting::Unweighted, 1, 1},
                          Case{hostsim::NormalWeighting::Angle, kPi / 2, kPi / 4}}) {
        SCOPED_TRACE(k.quadWeight);
        o.normals.weighting = k.weighting;
        const hostsim::SpotBuilder spots(o, &s);
        const Vec3 expected = hostsim::unit({k.quadWeight * up[0] + k.triangleWeight * folded[0], 0,
                                             k.quadWeight * up[2] + k.triangleWeight * folded[2]});
        expectNear(spots.vertexNormal(0, 1), expected, 1e-6); // the quad at (1, 0, 0)
        expectNear(spots.vertexNormal(1, 0), expected, 1e-6); // the triangle there
        expectNear(spots.vertexNormal(0, 0), up, 1e-12);      // the quad alone
    }
}

TEST(VertexNormals, UseTheFilesNormalsUnlessTheRuleIgnoresThemOrOneIsZero) {
    hostsim::Scene scene;
    hostsim::Object &o = scene.addObject("fold");
    makeQuadAndTriangle(o);
    hostsim::Surface &s = scene.addSurface("Default", "fold");
    o.mesh().polygons[0].normals = {{0, 3, 0}, {0, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    const hostsim::SpotBuilder own(o, &s);
    expectNear(own.vertexNormal(0, 0), {0, 1, 0}, 1e-12); // made unit
    expectNear(own.vertexNormal(0, 2), {std::sqrt(0.5), 0, std::sqrt(0.5)}, 1e-7);
    expectNear(own.vertexNormal(0, 1), {0, 0, 1}, 1e-12);         // zero: computed (flat here)
    expectNear(own.vertexNormal(1, 0), own.faceNormal(1), 1e-12); // no normals of its own
    const LWShaderAccess spot = own.build({0, {1, 0, 0, 0}});
    expectNear({spot.wNorm[0], spot.wNorm[1], spot.wNorm[2]}, {0, 1, 0}, 1e-12);

    o.normals.fileNormals = false;
    const hostsim::SpotBuilder computed(o, &s);
    expectNear(computed.vertexNormal(0, 0), {0, 0, 1}, 1e-12);
}

// In a deformed pose a file's normal turns as the computed normal beside it
// does: one equal to the computed normal stays equal to it, one tilted
// keeps its tilt.
TEST(VertexNormals, FileNormalsFollowADeformedPose) {
    hostsim::Scene scene;
    hostsim::Object &o = scene.addObject("fold");
    makeQuadAndTriangle(o);
    hostsim::Surface &s = scene.addSurface("Default", "fold");
    s.smoothingAngle = 1.1;
    o.normals.weighting = hostsim::NormalWeighting::Angle;
    const Vec3 rest = hostsim::SpotBuilder(o, &s).vertexNormal(0, 1);
    const Vec3 tilted = hostsim::unit({rest[0] + 0.2, rest[1] + 0.1, rest[2]});
    o.mesh().polygons[0].normals = {
        {0, 0, 1}, {float(rest[0]), float(rest[1]), float(rest[2])}, {0, 0, 1}, {0, 0, 1}};
    o.mesh().polygons[1].normals = {
        {float(tilted[0]), float(tilted[1]), float(tilted[2])}, {0, 0, 1}, {0, 0, 1}};
    // Bend the triangle further: its far points turn about the y axis.
    o.mesh().otherPositions = o.mesh().basePositions;
    o.mesh().otherPositions[4] = {1.0f, 0.0f, 1.0f};
    o.mesh().otherPositions[5] = {1.0f, 1.0f, 1.0f};
    o.normals.fileNormals = false;
    const hostsim::SpotBuilder computed(o, &s);
    const Vec3 deformed = computed.vertexNormal(0, 1);
    o.normals.fileNormals = true;
    const hostsim::SpotBuilder carried(o, &s);
    ASSERT_GT(degreesBetween(rest, deformed), 5.0);
    expectNear(carried.vertexNormal(0, 1), deformed, 1e-6);
    EXPECT_NEAR(degreesBetween(carried.vertexNormal(1, 0), computed.vertexNormal(1, 0)),
                degreesBetween(tilted, rest), 1e-4);
}

TEST(VertexNormals, CarriedNormalTurnsByTheSmallestRotation) {
    const Vec3 from{0, 0, 1}, to = hostsim::unit({1, 0, 1});
    expectNear(hostsim::carriedNormal(from, from, to), to, 1e-15);
    // The rotation's axis is y: y stays, x turns towards -z.
    expectNear(hostsim::carriedNormal({0, 1, 0}, from, to), {0, 1, 0}, 1e-15);
    expectNear(hostsim::carriedNormal({1, 0, 0}, from, to), hostsim::unit({1, 0, -1}), 1e-15);
    expectNear(hostsim::carriedNormal({0.6, 0, 0.8}, from, from), {0.6, 0, 0.8}, 1e-15);
    // Opposite directions define no rotation: the new normal itself.
    expectNear(hostsim::carriedNormal({1, 0, 0}, from, {0, 0, -1}), {0, 0, -1}, 0);
}

TEST(VertexNormals, CornerAnglesOfEachPose) {
    hostsim::Mesh mesh;
    mesh.basePositions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    mesh.otherPositions = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    hostsim::Polygon t;
    t.vertices = {0, 1, 2};
    mesh.polygons = {t};
    const hostsim::CornerAngles rest(mesh, false), deformed(mesh, true);
    EXPECT_NEAR(rest.at(0, 0), kPi / 2, 1e-15);
    EXPECT_NEAR(rest.at(0, 1), kPi / 4, 1e-15);
    EXPECT_NEAR(deformed.at(0, 1), std::atan(0.5), 1e-15);
    EXPECT_NEAR(deformed.atPoint(mesh.polygons[0], 0, 2), std::atan(2.0), 1e-15);
    EXPECT_EQ(rest.atPoint(mesh.polygons[0], 0, 3), 0.0);
    EXPECT_FALSE(hostsim::restPoseRendered(mesh));
    mesh.otherPositions = mesh.basePositions;
    EXPECT_TRUE(hostsim::restPoseRendered(mesh));
}
