// The render's frozen mesh: mesh infos that read it answer exactly as the
// ones that read the mesh itself, and the object info stops using it as
// soon as the mesh's arrays, the object's motion or the scene's time no
// longer match what it was made from.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host/services.h"
#include "hostsim/scene/mesh_builders.h"
#include "hostsim/services/frozen_mesh.h"
#include "hostsim/services/host.h"
#include "hostsim/services/mesh_info.h"

using namespace hostsim;

namespace {

using Pos = std::array<float, 3>;

Pos other(LWMeshInfoID mesh, LWPntID point) {
    Pos p{-1, -1, -1};
    mesh->pntOtherPos(mesh, point, p.data());
    return p;
}

Pos base(LWMeshInfoID mesh, LWPntID point) {
    Pos p{-1, -1, -1};
    mesh->pntBasePos(mesh, point, p.data());
    return p;
}

bool sameBits(const Pos &a, const Pos &b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

// Handle values that no mesh hands out, beside null and one past the end:
// all bits set, the sign bit of the index, and a high word over a valid index.
const std::uintptr_t kForeignHandles[] = {~std::uintptr_t{0}, std::uintptr_t{1} << 31,
                                          (std::uintptr_t{1} << 31) + 2,
                                          (std::uintptr_t{7} << 32) + 3};

// Every polygon and point answer of the two mesh infos, foreign handles
// included, must agree to the bit.
void expectSameAnswers(LWMeshInfoID expected, LWMeshInfoID actual, int points, int polygons) {
    std::vector<LWPolID> polygonIDs{nullptr};
    for (int i = 0; i <= polygons; ++i)
        polygonIDs.push_back(polygonHandle(i));
    for (std::uintptr_t bits : kForeignHandles)
        polygonIDs.push_back(reinterpret_cast<LWPolID>(bits));
    for (LWPolID polygon : polygonIDs) {
        const int size = expected->polSize(expected, polygon);
        ASSERT_EQ(actual->polSize(actual, polygon), size) << "polygon " << polygon;
        for (int v : {-1, 0, 1, size - 1, size, 1 << 30})
            EXPECT_EQ(actual->polVertex(actual, polygon, v),
                      expected->polVertex(expected, polygon, v))
                << "polygon " << polygon << " vertex " << v;
    }
    std::vector<LWPntID> pointIDs{nullptr};
    for (int i = 0; i <= points; ++i)
        pointIDs.push_back(pointHandle(i));
    for (std::uintptr_t bits : kForeignHandles)
        pointIDs.push_back(reinterpret_cast<LWPntID>(bits));
    for (LWPntID point : pointIDs) {
        EXPECT_TRUE(sameBits(other(actual, point), other(expected, point))) << "point " << point;
        EXPECT_TRUE(sameBits(base(actual, point), base(expected, point))) << "point " << point;
    }
}

struct Placement {
    const char *name;
    Vec3 position, rotation, scale, velocity;
    double time;
    enum { Deformed, RestOnly, ShortDeformed } pose;
};

} // namespace

TEST(FrozenMeshTest, AnswersAsTheMeshItselfDoes) {
    const Placement cases[] = {
        {"still", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 0.0, Placement::Deformed},
        {"turned and scaled",
         {3, -2, 5},
         {30, 45, 10},
         {2, 0.5, 1.5},
         {0, 0, 0},
         0.0,
         Placement::Deformed},
        {"moving, later",
         {0.1, 0.2, 0.3},
         {-120, 0, 60},
         {1, 1, 1},
         {1, -3, 0.7},
         1.37,
         Placement::Deformed},
        {"no deformed pose",
         {1, 2, 3},
         {10, 20, 30},
         {1, 1, 1},
         {0, 0, 0},
         0.5,
         Placement::RestOnly},
        {"deformed pose too short",
         {1, 2, 3},
         {10, 20, 30},
         {1, 1, 1},
         {0, 0, 0},
         0.5,
         Placement::ShortDeformed},
    };
    for (const Placement &c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh = makeGrid(3, 2, 0.37);
        Polygon triangle; // a polygon of another size among the quads
        triangle.vertices = {0, 5, 4};
        mesh.polygons.push_back(triangle);
        if (c.pose != Placement::RestOnly) {
            mesh.otherPositions = mesh.basePositions;
            for (Vec3f &p : mesh.otherPositions)
                p[2] += 0.3f * p[0] * p[0] + 0.01f;
            if (c.pose == Placement::ShortDeformed)
                mesh.otherPositions.pop_back();
        }
        Motion motion;
        motion.position = c.position;
        motion.rotation = c.rotation;
        motion.scale = c.scale;
        motion.velocity = c.velocity;

        auto view = freezeMesh(mesh, motion, c.time);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->describes(mesh, motion, c.time));
        LWMeshInfoID plain = createMeshInfo(mesh, true, &motion, c.time);
        LWMeshInfoID frozen = createFrozenMeshInfo(mesh, view);
        const int points = static_cast<int>(mesh.basePositions.size());
        const int polygons = static_cast<int>(mesh.polygons.size());
        expectSameAnswers(plain, frozen, points, polygons);
        EXPECT_EQ(frozen->numPoints(frozen), points);
        EXPECT_EQ(frozen->numPolygons(frozen), polygons);
        plain->destroy(plain);
        frozen->destroy(frozen);
    }
}

namespace {

struct ObjectInfoFreezeTest : ::testing::Test {
    void SetUp() override {
        objectInfo = static_cast<const LWObjectInfo *>(Host::global()(LWOBJECTINFO_GLOBAL, 0));
        ASSERT_NE(objectInfo, nullptr);
        object = &host.scene().addObject("Plate");
        object->mesh() = makeGrid(2, 2);
        object->mesh().otherPositions = object->mesh().basePositions;
        for (Vec3f &p : object->mesh().otherPositions)
            p[2] = 1.0f;
        object->motion.position = {0, 0, 10};
        object->motion.velocity = {1, 0, 0};
    }

    // Point 4's frozen position through the object info.
    Pos frozenPoint4() {
        LWMeshInfoID mesh = objectInfo->meshInfo(object->id(), 1);
        const Pos p = other(mesh, pointHandle(4));
        mesh->destroy(mesh);
        return p;
    }

    Host host;
    const LWObjectInfo *objectInfo = nullptr;
    Object *object = nullptr;
};

} // namespace

TEST_F(ObjectInfoFreezeTest, ChangesAfterTheFreezeAreSeen) {
    // Point 4 is the grid's centre, (1, 1) at rest, deformed to z = 1.
    freezeSceneMeshes(host.scene());
    ASSERT_NE(object->frozenMesh, nullptr);
    EXPECT_EQ(frozenPoint4(), (Pos{1, 1, 11}));

    host.scene().time = 2.0; // moves 2 along x
    EXPECT_EQ(frozenPoint4(), (Pos{3, 1, 11}));
    freezeSceneMeshes(host.scene());
    EXPECT_EQ(frozenPoint4(), (Pos{3, 1, 11}));

    object->motion.position = {0, 0, 20};
    EXPECT_EQ(frozenPoint4(), (Pos{3, 1, 21}));
    freezeSceneMeshes(host.scene());

    // An edit in place, as between two renders, is seen from the next
    // freeze on, as the shaders' own caches see it.
    for (Vec3f &p : object->mesh().otherPositions)
        p[2] = 4.0f;
    EXPECT_EQ(frozenPoint4(), (Pos{3, 1, 21}));
    freezeSceneMeshes(host.scene());
    EXPECT_EQ(frozenPoint4(), (Pos{3, 1, 24}));
    object->mesh().otherPositions.clear(); // no deformed pose any more
    EXPECT_EQ(frozenPoint4(), (Pos{3, 1, 20}));
    freezeSceneMeshes(host.scene());

    object->mesh() = makeGrid(1, 1); // a new mesh: point 4 is gone
    EXPECT_EQ(frozenPoint4(), (Pos{0, 0, 0}));
    LWMeshInfoID mesh = objectInfo->meshInfo(object->id(), 1);
    EXPECT_EQ(mesh->polSize(mesh, polygonHandle(1)), 0);
    EXPECT_EQ(mesh->polVertex(mesh, polygonHandle(0), 2), pointHandle(3));
    mesh->destroy(mesh);

    thawSceneMeshes(host.scene());
    EXPECT_EQ(object->frozenMesh, nullptr);
}

TEST_F(ObjectInfoFreezeTest, AGivenBackRecordStartsAfresh) {
    VertexMap weights;
    weights.type = LWVMAP_WGHT;
    weights.name = "Heat";
    weights.values[4] = {0.75f};
    object->mesh().vertexMaps.push_back(weights);
    float value = 0;
    for (int frozen : {1, 0}) {
        LWMeshInfoID a = objectInfo->meshInfo(object->id(), frozen);
        ASSERT_EQ(a->pntVSelect(a, a->pntVLookup(a, LWVMAP_WGHT, "Heat")), 1);
        EXPECT_EQ(a->pntVGet(a, pointHandle(4), &value), 1);
        a->destroy(a);
        // The next request may get the same record back: it selects nothing
        // and reads the pose it was asked for.
        LWMeshInfoID b = objectInfo->meshInfo(object->id(), 1 - frozen);
        EXPECT_EQ(b->pntVGet(b, pointHandle(4), &value), 0);
        EXPECT_EQ(other(b, pointHandle(4)), frozen ? (Pos{1, 1, 0}) : (Pos{1, 1, 11}));
        b->destroy(b);
    }
}

// Requests during a render copy no shared pointer to the frozen mesh: the
// record given back keeps its hold, and the next request for the same mesh
// takes it over as it is. The hold is let go when the record serves the
// mesh itself, so a thawed frozen mesh does not live on in the spares.
TEST_F(ObjectInfoFreezeTest, SpareRecordsKeepTheirFrozenMeshUntilTheyServeAnother) {
    freezeSceneMeshes(host.scene());
    const std::weak_ptr<const FrozenMesh> first = object->frozenMesh;
    // Two records out at once, as in a request nested in another.
    const auto twoRequests = [&](long expectedHold) {
        LWMeshInfoID a = objectInfo->meshInfo(object->id(), 1);
        LWMeshInfoID nested = objectInfo->meshInfo(object->id(), 1);
        if (expectedHold) {
            EXPECT_EQ(first.use_count(), expectedHold) << "a steady request copies no pointer";
        }
        EXPECT_EQ(other(nested, pointHandle(4)), (Pos{1, 1, 11}));
        nested->destroy(nested);
        a->destroy(a);
    };
    twoRequests(0);
    const long held = first.use_count();
    EXPECT_EQ(held, 3); // the object's and the two spares'
    for (int round = 0; round < 3; ++round)
        twoRequests(held);
    EXPECT_EQ(first.use_count(), held);

    // A new freeze: the spares move to the new frozen mesh as they serve it.
    host.scene().time = 2.0;
    freezeSceneMeshes(host.scene());
    EXPECT_EQ(frozenPoint4(), (Pos{3, 1, 11}));
    LWMeshInfoID a = objectInfo->meshInfo(object->id(), 1);
    LWMeshInfoID b = objectInfo->meshInfo(object->id(), 1);
    EXPECT_EQ(other(b, pointHandle(4)), (Pos{3, 1, 11}));
    a->destroy(a);
    b->destroy(b);
    EXPECT_TRUE(first.expired()) << "no spare still holds the old frozen mesh";

    // Thawed: requests read the mesh itself, and their records drop the hold.
    const std::weak_ptr<const FrozenMesh> second = object->frozenMesh;
    thawSceneMeshes(host.scene());
    EXPECT_FALSE(second.expired()); // the spares' until they serve again
    a = objectInfo->meshInfo(object->id(), 1);
    b = objectInfo->meshInfo(object->id(), 1);
    EXPECT_EQ(other(a, pointHandle(4)), (Pos{3, 1, 11}));
    a->destroy(a);
    b->destroy(b);
    EXPECT_TRUE(second.expired());
}
