// Smoothed normals at a spot: the angle test at its boundary, what each slot
// adds, the failure returns, rest against deformed positions, and the host
// calls a request makes.
#include "mesh/smoothed_normal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "host/services.h"
#include "hostsim/scene/mesh_builders.h"
#include "hostsim/services/host.h"
#include "mesh/adjacency.h"
#include "tests/support/fake_mesh.h"

using namespace ondle;

namespace {

constexpr double kTol = 1e-6;

const LWItemID kObject = reinterpret_cast<LWItemID>(static_cast<std::uintptr_t>(0x5000));

// The object info of the tests: hands out the current FakeMesh's info and
// counts requests; polSize calls are counted per polygon.
struct Probe {
    static inline FakeMesh *mesh = nullptr;
    static inline int meshInfoCalls = 0;
    static inline int lastFrozen = -1;
    static inline std::map<LWPolID, int> polSizeCalls;
    static inline int (*originalPolSize)(LWMeshInfoID, LWPolID) = nullptr;

    static LWMeshInfoID meshInfo(LWItemID, int frozen) {
        ++meshInfoCalls;
        lastFrozen = frozen;
        if (!mesh)
            return nullptr;
        LWMeshInfoID info = mesh->info();
        originalPolSize = info->polSize;
        info->polSize = [](LWMeshInfoID m, LWPolID p) {
            ++polSizeCalls[p];
            return originalPolSize(m, p);
        };
        return info;
    }
    static const LWObjectInfo *table() {
        static const LWObjectInfo info = {nullptr,          nullptr, nullptr,
                                          &Probe::meshInfo, nullptr, nullptr};
        return &info;
    }
};

class SmoothedNormalTest : public ::testing::Test {
protected:
    void SetUp() override {
        releaseAdjacencyCaches();
        Probe::mesh = &mesh;
        Probe::meshInfoCalls = 0;
        Probe::polSizeCalls.clear();
    }
    void TearDown() override {
        releaseAdjacencyCaches();
        Probe::mesh = nullptr;
    }

    // A spot on one polygon with up to four slots.
    LWShaderAccess spot(int polygon, std::vector<int> points, std::vector<float> weights) {
        LWShaderAccess access{};
        access.objID = kObject;
        access.polygon = FakeMesh::polygon(polygon);
        for (size_t k = 0; k < points.size(); ++k) {
            access.verts[k] = points[k] < 0 ? nullptr : FakeMesh::point(points[k]);
            access.weights[k] = weights[k];
        }
        return access;
    }

    Vector3 smooth(const LWShaderAccess &access, double angle, bool other = false) {
        Vector3 out{9, 9, 9};
        EXPECT_TRUE(smoothedNormal(Probe::table(), access, angle, other, out));
        return out;
    }

    void useMesh(const hostsim::Mesh &from) {
        mesh.points.assign(from.basePositions.begin(), from.basePositions.end());
        mesh.other.assign(from.otherPositions.begin(), from.otherPositions.end());
        mesh.polygons.clear();
        for (const hostsim::Polygon &p : from.polygons)
            mesh.polygons.push_back(p.vertices);
    }

    FakeMesh mesh;
};

void expectNear(const Vector3 &got, const Vector3 &want, double tol = kTol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

const double kInvSqrt3 = 1.0 / std::sqrt(3.0);

} // namespace

TEST_F(SmoothedNormalTest, PolygonNormalFromFirstSecondAndLastVertex) {
    // The pentagon's third and fourth vertices are off its plane: only
    // vertices 0, 1 and 4 decide the normal.
    mesh.points = {{0, 0, 0}, {2, 0, 0}, {2, 1, 5}, {1, 2, -3}, {0, 3, 0}, {1, 1, 0}};
    mesh.other = {{0, 0, 0}, {0, 0, 2}, {0, 0, 0}, {0, 0, 0}, {0, 3, 0}, {1, 1, 0}};
    mesh.polygons = {{0, 1, 2, 3, 4}, {0, 1}, {0}, {0, 5, 5}, {0, 1, 5}};
    LWMeshInfoID info = mesh.info();
    expectNear(polygonNormal(info, FakeMesh::polygon(0), false), {0, 0, 1});
    expectNear(polygonNormal(info, FakeMesh::polygon(0), true), {-1, 0, 0});
    for (int degenerate : {1, 2, 3})
        EXPECT_EQ(polygonNormal(info, FakeMesh::polygon(degenerate), false), Vector3(0, 0, 0))
            << "polygon " << degenerate;
    // Clockwise in x-y: the cross product's sign is kept.
    mesh.polygons[4] = {0, 5, 1};
    expectNear(polygonNormal(info, FakeMesh::polygon(4), false), {0, 0, -1});
}

// The angle test at its boundary on the corner of an axis-aligned box (the
// +z face shaded, the +x and +y faces beside it) and on two coplanar quads.
TEST_F(SmoothedNormalTest, AngleTestIsStrictlyWithinTheSmoothingAngle) {
    struct Case {
        const char *name;
        double angle;
        Vector3 expected;
    };
    useMesh(hostsim::makeBox({2, 2, 2}));
    const int corner = 7, topFace = 5;        // +x +y +z corner, +z face
    const double halfPi = 1.5707963267948966; // the double nearest to pi/2
    ASSERT_GT(std::cos(halfPi), 0.0);
    const std::vector<Case> box = {
        {"1.5 rejects", 1.5, {0, 0, 1}},
        {"1.6 accepts", 1.6, {kInvSqrt3, kInvSqrt3, kInvSqrt3}},
        {"pi/2 rejects", halfPi, {0, 0, 1}},
        {"pi accepts", 3.1416, {kInvSqrt3, kInvSqrt3, kInvSqrt3}},
    };
    for (const Case &c : box) {
        SCOPED_TRACE(c.name);
        expectNear(smooth(spot(topFace, {corner}, {1}), c.angle), c.expected);
    }

    // Two quads side by side in z = 0, sharing points 1 and 4.
    releaseAdjacencyCaches();
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    mesh.other.clear();
    mesh.polygons = {{0, 1, 4, 3}, {1, 2, 5, 4}};
    for (double angle : {0.0, 0.1}) {
        SCOPED_TRACE(angle);
        EXPECT_EQ(smooth(spot(0, {1, 4}, {0.5f, 0.5f}), angle), Vector3(0, 0, 1));
    }
}

TEST_F(SmoothedNormalTest, NeighbourExactlyAtTheAngleIsRejected) {
    // A hinge: the shaded quad faces (0, 0, 1), its neighbour across the
    // edge 2-3 faces (0, 0.8, 0.6) exactly, so their dot product is 0.6.
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 4, -4}, {0, 4, -4}};
    mesh.polygons = {{0, 1, 2, 3}, {3, 2, 4, 5}};
    ASSERT_EQ(polygonNormal(mesh.info(), FakeMesh::polygon(1), false), Vector3(0, 0.8, 0.6));
    // An angle whose cosine is exactly 0.6 in double arithmetic.
    double atLimit = std::acos(0.6);
    for (int step = 0; step < 8 && std::cos(atLimit) != 0.6; ++step)
        atLimit = std::nextafter(atLimit, std::cos(atLimit) > 0.6 ? 4.0 : 0.0);
    ASSERT_EQ(std::cos(atLimit), 0.6);

    const LWShaderAccess access = spot(0, {3}, {1});
    EXPECT_EQ(smooth(access, atLimit), Vector3(0, 0, 1));
    const double inside = std::nextafter(atLimit, 4.0);
    ASSERT_LT(std::cos(inside), 0.6);
    expectNear(smooth(access, inside), normalized(Vector3(0, 0.8, 1.6)));
}

TEST_F(SmoothedNormalTest, WhatEachSlotAdds) {
    // Point 0 is the shaded polygon's (0, 0, 1) corner; polygon 1 faces +x
    // and names point 0 twice; polygon 2 faces +y; polygon 3 is a segment;
    // polygon 4 names point 0 but has collinear first, second and last
    // vertices. Point 9 is used by no polygon.
    mesh.points = {{0, 0, 0},  {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 1, -1},
                   {1, 0, -1}, {2, 0, 0}, {3, 0, 0}, {0, 5, 5},  {7, 7, 7}};
    mesh.polygons = {{0, 1, 2}, {3, 0, 0, 4}, {0, 5, 1}, {0, 2}, {0, 6, 8, 7}};
    ASSERT_EQ(normalized(polygonNormal(mesh.info(), FakeMesh::polygon(1), false)),
              Vector3(-1, 0, 0));
    ASSERT_EQ(polygonNormal(mesh.info(), FakeMesh::polygon(2), false), Vector3(0, -1, 0));

    struct Case {
        const char *name;
        std::vector<int> points;
        std::vector<float> weights;
        double angle;
        Vector3 expected;
    };
    const std::vector<Case> cases = {
        {"narrow angle keeps the shaded normal", {0}, {1}, 1.0, {0, 0, 1}},
        // (0,0,1) + 2 (-1,0,0) + (0,-1,0): the repeated neighbour counts twice.
        {"wide angle, repeated use counted twice", {0}, {1}, 1.6, normalized({-2, -1, 1})},
        {"point of the shaded polygon only", {1}, {1}, 1.6, normalized({0, -1, 1})},
        {"null slot", {-1}, {1}, 3.0, {0, 0, 1}},
        {"point no polygon uses", {9}, {1}, 3.0, {0, 0, 1}},
        {"zero weight adds nothing", {0, 2}, {0, 1}, 1.6, {0, 0, 1}},
        {"weights blend vertex normals",
         {0, 2},
         {0.25f, 0.75f},
         1.6,
         normalized(0.25 * normalized({-2, -1, 1}) + 0.75 * Vector3(0, 0, 1))},
        {"all weights zero", {0, 1, 2, -1}, {0, 0, 0, 0}, 1.6, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(smooth(spot(0, c.points, c.weights), c.angle), c.expected);
    }
    EXPECT_EQ(Probe::meshInfoCalls, static_cast<int>(cases.size()));
    EXPECT_EQ(mesh.destroyed, static_cast<int>(cases.size())) << "every request releases its mesh";
    EXPECT_EQ(Probe::lastFrozen, 1);
    ObjectAdjacency *cache = adjacencyRegistry.lookup(kObject);
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(cache->hasEntry(nullptr)) << "the null slot left its empty entry";
}

TEST_F(SmoothedNormalTest, ShadedPolygonWithZeroNormal) {
    // The shaded polygon is a segment; its point is shared by two quads
    // facing +z and +x. Neighbours pass only when the cosine is negative.
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {0, 1, 1}};
    mesh.polygons = {{0, 4}, {0, 1, 3, 2}, {0, 2, 5, 4}};
    expectNear(smooth(spot(0, {0}, {1}), 1.0), {0, 0, 0});
    expectNear(smooth(spot(0, {0}, {1}), 2.0), normalized({1, 0, 1}));
    expectNear(smooth(spot(0, {4}, {1}), 2.0), {1, 0, 0});
}

TEST_F(SmoothedNormalTest, FailuresLeaveOutUntouchedAndBuildNothing) {
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.polygons = {{0, 1, 2}};
    LWShaderAccess access = spot(0, {0}, {1});
    access.polygon = nullptr;
    Vector3 out{7, 8, 9};
    EXPECT_FALSE(smoothedNormal(Probe::table(), access, 1.0, false, out));
    EXPECT_EQ(out, Vector3(7, 8, 9));
    EXPECT_EQ(Probe::meshInfoCalls, 0) << "no mesh info for a spot on no polygon";

    Probe::mesh = nullptr; // the object info has no mesh for the object
    EXPECT_FALSE(smoothedNormal(Probe::table(), spot(0, {0}, {1}), 1.0, false, out));
    EXPECT_EQ(out, Vector3(7, 8, 9));
    EXPECT_EQ(Probe::meshInfoCalls, 1);
    EXPECT_EQ(adjacencyRegistry.size(), 0u);
}

TEST_F(SmoothedNormalTest, RestAndDeformedPoseOfABentStrip) {
    // Bent through a quarter turn over 8 segments, neighbouring quads differ
    // by pi/16. With a wide smoothing angle the normal at an inner point is
    // the bisector of its two quads, which is the bent surface's own normal
    // there; with a narrow one it is the shaded quad's normal.
    const int segments = 8;
    const double quarter = 1.5707963267948966, length = 4.0;
    useMesh(hostsim::makeBentStrip(segments, quarter, length, 1.0));
    for (int i = 1; i < segments; ++i) {
        SCOPED_TRACE(i);
        const LWShaderAccess access = spot(i, {i}, {1}); // point (i, 0) starts quad i
        const double theta = quarter * i / segments;
        expectNear(smooth(access, 0.5, false), {0, 0, 1});
        expectNear(smooth(access, 0.5, true), {-std::sin(theta), 0, std::cos(theta)}, 1e-5);
        const double shadedMid = quarter * (i + 0.5) / segments;
        expectNear(smooth(access, 0.1, true), {-std::sin(shadedMid), 0, std::cos(shadedMid)}, 1e-5);
    }
}

TEST_F(SmoothedNormalTest, PositionsAreReadAnewWhileTopologyIsCached) {
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}};
    mesh.polygons = {{0, 1, 2, 3}, {0, 3, 5, 4}};
    const LWShaderAccess access = spot(0, {0}, {1});
    expectNear(smooth(access, 2.0), normalized({1, 0, 1}));
    // Fold the second quad flat: the same cache, new positions.
    mesh.points[4] = {-1, 0, 0};
    mesh.points[5] = {-1, 1, 0};
    expectNear(smooth(access, 2.0), {0, 0, 1});
    // A polygon added after the build is not seen until the caches are released.
    mesh.points.push_back({0, -1, 0});
    mesh.points.push_back({1, -1, 1});
    mesh.polygons.push_back({0, 7, 6});
    expectNear(smooth(access, 3.0), {0, 0, 1});
    releaseAdjacencyCaches();
    expectNear(smooth(access, 3.0), normalized(Vector3(0, 0, 2) + normalized({1, 0, -1})));
}

TEST_F(SmoothedNormalTest, RequestReadsTheShadedPolygonOnceAndEveryNeighbourPerSlot) {
    const hostsim::Mesh grid = hostsim::makeGrid(3, 3);
    useMesh(grid);
    // The middle quad (1, 1) and its four corners: each corner is shared by
    // four quads, so each slot has three neighbours.
    const LWShaderAccess access = spot(4, {5, 6, 10, 9}, {0.25f, 0.25f, 0.25f, 0.25f});
    smooth(access, 0.5); // the first request also builds the cache
    Probe::polSizeCalls.clear();
    EXPECT_EQ(smooth(access, 0.5), Vector3(0, 0, 1));
    EXPECT_EQ(Probe::polSizeCalls[FakeMesh::polygon(4)], 1);
    int neighbourReads = 0;
    for (const auto &[polygon, calls] : Probe::polSizeCalls)
        if (polygon != FakeMesh::polygon(4))
            neighbourReads += calls;
    EXPECT_EQ(neighbourReads, 4 * 3);
    // The neighbours around the middle quad: the edge quads are met twice,
    // the corner quads once.
    EXPECT_EQ(Probe::polSizeCalls[FakeMesh::polygon(1)], 2);
    EXPECT_EQ(Probe::polSizeCalls[FakeMesh::polygon(0)], 1);
}

// Through the stand-in host's own object info: one cache per object, shared
// by all its surfaces, and smoothing that crosses surface borders because
// the cache knows objects, not surfaces.
TEST(SmoothedNormalHost, OneCachePerObjectAcrossItsSurfaces) {
    releaseAdjacencyCaches();
    hostsim::Host host;
    hostsim::Object &boxObject = host.scene().addObject("Box");
    boxObject.mesh() = hostsim::makeBox({2, 2, 2});
    const char *faceSurfaces[6] = {"Left", "Right", "Bottom", "Top", "Back", "Front"};
    for (int f = 0; f < 6; ++f)
        boxObject.mesh().polygons[static_cast<size_t>(f)].surface = faceSurfaces[f];
    hostsim::Object &plate = host.scene().addObject("Plate");
    plate.mesh() = hostsim::makeGrid(2, 2);
    const auto *objectInfo =
        static_cast<const LWObjectInfo *>(hostsim::Host::global()(LWOBJECTINFO_GLOBAL, 0));
    ASSERT_NE(objectInfo, nullptr);

    const auto spotOn = [](LWItemID object, int polygon, int point) {
        LWShaderAccess access{};
        access.objID = object;
        access.polygon = hostsim::polygonHandle(polygon);
        access.verts[0] = hostsim::pointHandle(point);
        access.weights[0] = 1.0f;
        return access;
    };
    // The +x +y +z corner seen from the +z face ("Front") and from the +x
    // face ("Right"): both smooth over the faces of the other surfaces.
    Vector3 fromFront, fromRight, onPlate;
    ASSERT_TRUE(smoothedNormal(objectInfo, spotOn(boxObject.id(), 5, 7), 1.6, false, fromFront));
    ObjectAdjacency *boxCache = adjacencyRegistry.lookup(boxObject.id());
    ASSERT_NE(boxCache, nullptr);
    ASSERT_TRUE(smoothedNormal(objectInfo, spotOn(boxObject.id(), 1, 7), 1.6, true, fromRight));
    expectNear(fromFront, {kInvSqrt3, kInvSqrt3, kInvSqrt3});
    expectNear(fromRight, {kInvSqrt3, kInvSqrt3, kInvSqrt3});
    EXPECT_EQ(adjacencyRegistry.size(), 1u);
    EXPECT_EQ(adjacencyRegistry.lookup(boxObject.id()), boxCache);

    ASSERT_TRUE(smoothedNormal(objectInfo, spotOn(plate.id(), 0, 4), 0.5, false, onPlate));
    EXPECT_EQ(onPlate, Vector3(0, 0, 1));
    EXPECT_EQ(adjacencyRegistry.size(), 2u);
    EXPECT_NE(adjacencyRegistry.lookup(plate.id()), boxCache);
    EXPECT_EQ(adjacencyRegistry.lookup(plate.id())->listFor(hostsim::pointHandle(4)).count, 4);

    // A light is no object: no mesh info, no cache.
    hostsim::Light &light = host.scene().addLight("Key", LWLIGHT_DISTANT);
    Vector3 untouched{1, 2, 3};
    EXPECT_FALSE(smoothedNormal(objectInfo, spotOn(light.id(), 0, 0), 0.5, false, untouched));
    EXPECT_EQ(untouched, Vector3(1, 2, 3));
    EXPECT_EQ(adjacencyRegistry.size(), 2u);
    releaseAdjacencyCaches();
}
