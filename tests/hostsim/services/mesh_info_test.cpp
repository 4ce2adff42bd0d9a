// The stand-in host's object info and the mesh info it hands out: handles,
// positions of both poses, surface tags, vertex maps, scans, and answers to
// handles that belong to nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "host/services.h"
#include "hostsim/scene/mesh_builders.h"
#include "hostsim/services/host.h"
#include "hostsim/services/mesh_info.h"

using namespace hostsim;

namespace {

// One object holds everything the tests ask about: a 2 x 1 grid of six points and two quads, a
// second surface on quad 1, a second pose and a weight map. Only its identifier is kept. Tests
// that change the mesh or the object reach it as the first object of the scene.
struct MeshInfoTest : ::testing::Test {
    void SetUp() override {
        objectInfo = static_cast<const LWObjectInfo *>(Host::global()(LWOBJECTINFO_GLOBAL, 0));
        ASSERT_NE(objectInfo, nullptr);
        Object &object = host.scene().addObject("Plate");
        object.filename = "objects/plate.obj";
        object.mesh() = makeGrid(2, 1);
        object.mesh().polygons[1].surface = "Rim";
        // The second pose starts as a copy of the first and is then lifted to z = 5, so the poses
        // differ in z alone: point 5 is {2, 1, 0} in one and {2, 1, 5} in the other.
        object.mesh().otherPositions = object.mesh().basePositions;
        for (Vec3f &p : object.mesh().otherPositions)
            p[2] = 5.0f;
        VertexMap weights;
        weights.type = LWVMAP_WGHT;
        weights.name = "Heat";
        // Values are keyed by point index. Point 4 is the only one in this map, which leaves the
        // others to show what a point without a value gives.
        weights.values[4] = {0.75f};
        object.mesh().vertexMaps.push_back(weights);
        plate = object.id();
    }

    Host host;
    const LWObjectInfo *objectInfo = nullptr;
    LWItemID plate = nullptr;
};

// Starts from -1 so that the zeros expected for a foreign handle prove that the call wrote them.
std::array<float, 3> base(LWMeshInfoID mesh, LWPntID point) {
    std::array<float, 3> p{-1, -1, -1};
    mesh->pntBasePos(mesh, point, p.data());
    return p;
}

// The counterpart for the second pose, with the same -1 start. What it returns depends on how the
// mesh info was requested: one made with 0 gives the rest pose here too.
std::array<float, 3> other(LWMeshInfoID mesh, LWPntID point) {
    std::array<float, 3> p{-1, -1, -1};
    mesh->pntOtherPos(mesh, point, p.data());
    return p;
}

} // namespace

TEST_F(MeshInfoTest, ObjectInfoAnswersForObjectsOnly) {
    // Both service names must lead to the very same table, hence the comparison of pointers.
    EXPECT_EQ(Host::global()(LWOBJECTINFO_GLOBAL4, 0), objectInfo);
    EXPECT_STREQ(objectInfo->filename(plate), "objects/plate.obj");
    EXPECT_EQ(objectInfo->numPoints(plate), 6);
    EXPECT_EQ(objectInfo->numPolygons(plate), 2);
    EXPECT_EQ(objectInfo->dissolve(plate, 0.5), 0.0);

    Light &light = host.scene().addLight("Key", LWLIGHT_DISTANT);
    // The light is a real item of the scene but has no mesh, and null is no item at all. Both get
    // the same empty answers.
    for (LWItemID notObject : {light.id(), LWItemID{nullptr}}) {
        EXPECT_EQ(objectInfo->meshInfo(notObject, 1), nullptr);
        EXPECT_EQ(objectInfo->filename(notObject), nullptr);
        EXPECT_EQ(objectInfo->numPoints(notObject), 0);
        EXPECT_EQ(objectInfo->excluded(notObject, light.id()), 0);
    }

    // Exclusions are added to the object while the table is already in use, and the next query has
    // to see them. Excluding radiosity must not exclude the light as well.
    Object &object = *host.scene().objects.front();
    object.excludedLights.insert(LWITEM_RADIOSITY);
    EXPECT_EQ(objectInfo->excluded(plate, light.id()), 0);
    EXPECT_NE(objectInfo->excluded(plate, LWITEM_RADIOSITY), 0);
    object.excludedLights.insert(light.id());
    EXPECT_NE(objectInfo->excluded(plate, light.id()), 0);
}

TEST_F(MeshInfoTest, PolygonsPointsAndBothPoses) {
    // The caller ends each mesh info with its own destroy function, so each request here is paired
    // with one.
    LWMeshInfoID mesh = objectInfo->meshInfo(plate, 1);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->numPoints(mesh), 6);
    EXPECT_EQ(mesh->numPolygons(mesh), 2);

    const LWPolID second = polygonHandle(1);
    EXPECT_EQ(mesh->polSize(mesh, second), 4);
    EXPECT_EQ(mesh->polType(mesh, second), LWPOLTYPE_FACE);
    // Quad (1, 0) of a 2 x 1 grid: points 1, 2, 5, 4.
    const int expected[4] = {1, 2, 5, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mesh->polVertex(mesh, second, i), pointHandle(expected[i]));
    EXPECT_STREQ(mesh->polTag(mesh, polygonHandle(0), LWPOLTAG_SURF), kBuilderSurface);
    EXPECT_STREQ(mesh->polTag(mesh, second, LWPOLTAG_SURF), "Rim");
    // No part was ever named on this polygon, so the answer is null, not an empty string.
    EXPECT_EQ(mesh->polTag(mesh, second, LWPOLTAG_PART), nullptr);

    // Points are numbered along x first, three to a row, so point 5 is column 2 of row 1.
    EXPECT_EQ(base(mesh, pointHandle(5)), (std::array<float, 3>{2, 1, 0}));
    EXPECT_EQ(other(mesh, pointHandle(5)), (std::array<float, 3>{2, 1, 5}));
    mesh->destroy(mesh);

    // An unfrozen mesh info gives the rest pose for both.
    mesh = objectInfo->meshInfo(plate, 0);
    EXPECT_EQ(other(mesh, pointHandle(5)), (std::array<float, 3>{2, 1, 0}));
    mesh->destroy(mesh);
}

TEST_F(MeshInfoTest, ForeignHandlesGiveNothing) {
    LWMeshInfoID mesh = objectInfo->meshInfo(plate, 1);
    // Two polygons exist, so index 2 is the first one past the end, and -5 lies below the range.
    // Null has to differ from the handle of polygon 0, which is valid.
    for (LWPolID polygon : {LWPolID{nullptr}, polygonHandle(2), polygonHandle(-5)}) {
        EXPECT_EQ(mesh->polSize(mesh, polygon), 0);
        EXPECT_EQ(mesh->polVertex(mesh, polygon, 0), nullptr);
        EXPECT_EQ(mesh->polTag(mesh, polygon, LWPOLTAG_SURF), nullptr);
        EXPECT_EQ(mesh->polType(mesh, polygon), 0u);
    }
    // A quad has corners 0 to 3, so 4 is the first index out of range.
    for (int index : {-1, 4, 100})
        EXPECT_EQ(mesh->polVertex(mesh, polygonHandle(0), index), nullptr) << index;
    for (LWPntID point : {LWPntID{nullptr}, pointHandle(6)}) {
        EXPECT_EQ(base(mesh, point), (std::array<float, 3>{0, 0, 0}));
        EXPECT_EQ(other(mesh, point), (std::array<float, 3>{0, 0, 0}));
    }
    mesh->destroy(mesh);
}

TEST_F(MeshInfoTest, ScansVisitInOrderAndStopOnNonZero) {
    LWMeshInfoID mesh = objectInfo->meshInfo(plate, 1);
    // The default limit of 100 lies well above the six points, so a scan runs to its end unless a
    // test lowers it.
    struct Visit {
        std::vector<void *> seen;
        size_t stopAfter = 100;
    };
    // The 7 is an arbitrary non-zero value. Finding it again as the result of the scan shows that
    // the callback's own answer is handed back, not just a flag.
    const auto record = [](void *data, void *handle) {
        auto &v = *static_cast<Visit *>(data);
        v.seen.push_back(handle);
        return v.seen.size() >= v.stopAfter ? 7 : 0;
    };
    // The scans take plain function pointers, so the small lambdas passed to them cannot capture
    // anything. A static pointer can be named inside them without a capture.
    static decltype(record) *recorder = &record;
    Visit points;
    EXPECT_EQ(mesh->scanPoints(
                  mesh, [](void *d, LWPntID p) { return (*recorder)(d, p); }, &points),
              0);
    ASSERT_EQ(points.seen.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(points.seen[static_cast<size_t>(i)], pointHandle(i));
    Visit polygons;
    // The first polygon already brings the count to 1, so the callback returns 7 and polygon 1 is
    // never visited.
    polygons.stopAfter = 1;
    EXPECT_EQ(mesh->scanPolys(
                  mesh, [](void *d, LWPolID p) { return (*recorder)(d, p); }, &polygons),
              7);
    EXPECT_EQ(polygons.seen, std::vector<void *>{polygonHandle(0)});
    mesh->destroy(mesh);
}

TEST_F(MeshInfoTest, VertexMapsBySelectionAndPerPolygonUVs) {
    // The list runs along the polygon's corners, points 1, 2, 5 and 4, so its first entry belongs
    // to point 1 and its last to point 4.
    Object &object = *host.scene().objects.front();
    // Give quad 1 its own UVs at the shared points 1 and 4, as a seam would.
    object.mesh().polygons[1].uvs = {{0.9f, 0.1f}, {1, 0}, {1, 1}, {0.9f, 0.8f}};
    LWMeshInfoID mesh = objectInfo->meshInfo(plate, 1);

    EXPECT_EQ(mesh->pntVLookup(mesh, LWVMAP_WGHT, "Missing"), nullptr);
    EXPECT_EQ(mesh->pntVLookup(mesh, LWVMAP_TXUV, "Heat"), nullptr) << "type and name must match";
    EXPECT_EQ(mesh->pntVLookup(mesh, LWVMAP_WGHT, nullptr), nullptr);
    float values[2] = {-1, -1};
    EXPECT_EQ(mesh->pntVGet(mesh, pointHandle(4), values), 0) << "nothing selected yet";

    void *heat = mesh->pntVLookup(mesh, LWVMAP_WGHT, "Heat");
    ASSERT_NE(heat, nullptr);
    // Selecting returns the number of values per point: 1 for a weight, 2 for a UV map. The buffer
    // passed to later reads must have room for that many.
    EXPECT_EQ(mesh->pntVSelect(mesh, heat), 1);
    EXPECT_EQ(mesh->pntVGet(mesh, pointHandle(4), values), 1);
    EXPECT_EQ(values[0], 0.75f);
    EXPECT_EQ(mesh->pntVGet(mesh, pointHandle(3), values), 0);
    EXPECT_EQ(mesh->pntVGet(mesh, nullptr, values), 0);

    void *uv = mesh->pntVLookup(mesh, LWVMAP_TXUV, kBuilderUVMap);
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(mesh->pntVSelect(mesh, uv), 2);
    // Point 1 lies halfway along the grid, so its shared u is 0.5. Asked through quad 1 it gives
    // that quad's own 0.9; quad 0 has no UVs of its own and falls back to 0.5.
    EXPECT_EQ(mesh->pntVGet(mesh, pointHandle(1), values), 1);
    EXPECT_EQ(values[0], 0.5f);
    EXPECT_EQ(mesh->pntVPGet(mesh, pointHandle(1), polygonHandle(1), values), 1);
    EXPECT_EQ(values[0], 0.9f);
    EXPECT_EQ(values[1], 0.1f);
    EXPECT_EQ(mesh->pntVPGet(mesh, pointHandle(1), polygonHandle(0), values), 1);
    EXPECT_EQ(values[0], 0.5f);

    int notAMap = 0;
    EXPECT_EQ(mesh->pntVSelect(mesh, &notAMap), 0);
    EXPECT_EQ(mesh->pntVGet(mesh, pointHandle(4), values), 0) << "a foreign map clears the choice";
    mesh->destroy(mesh);
}

TEST_F(MeshInfoTest, EveryRequestIsItsOwnRecord) {
    LWMeshInfoID a = objectInfo->meshInfo(plate, 1);
    LWMeshInfoID b = objectInfo->meshInfo(plate, 1);
    EXPECT_NE(a, b);
    // The selection is stored in the record it was made on. Record b has none, so reading point 4
    // through it gives 0 although the map has a value there.
    a->pntVSelect(a, a->pntVLookup(a, LWVMAP_WGHT, "Heat"));
    float value = 0;
    EXPECT_EQ(b->pntVGet(b, pointHandle(4), &value), 0) << "selections are per mesh info";
    a->destroy(a);
    b->destroy(b);
}
