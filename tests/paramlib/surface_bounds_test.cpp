// The bounding box of a surface over every object and layer of the scene that
// uses it, and the surface and channel-group look-ups behind it.
#include <gtest/gtest.h>

#include <array>

#include "hostsim/services/host.h"
#include "paramlib/textured_param.h"
#include "tests/support/fake_param_services.h"
#include "tests/support/fake_scene_services.h"
#include "tests/support/paramlib_state.h"

using hostsim::Host;

namespace {

// Lays out small meshes, surfaces and objects in fake scene services, then asks the library for a
// surface's bounding box and compares all six numbers exactly. The fixture offers both fakes to
// the host and resets the library's shared state before each test body runs. Tests fill the scene,
// go through the bounds helper, and often read back how many times each mesh was destroyed. The
// last two tests call the object look-up and the channel-group creation directly.
const LWSurfaceID kSkin = fakeHandle<LWSurfaceID>(0x10);
const LWSurfaceID kCloth = fakeHandle<LWSurfaceID>(0x20);

using Box = std::array<double, 6>;
// Boxes hold a minimum and a maximum for each axis in turn, x then y then z. This one is the
// answer when no polygon of the surface is found.
const Box kUnitBox = {-0.5, 0.5, -0.5, 0.5, -0.5, 0.5};

// One polygon over the given points, tagged with the given surface name.
FakeMesh polygonMesh(std::vector<std::array<float, 3>> points, const char *tag) {
    // The polygon uses the points in the order given, so its vertices are 0, 1, 2 and so on. A
    // null tag leaves the tag list empty, which makes the polygon untagged rather than tagged with
    // an empty name.
    FakeMesh m;
    m.points = std::move(points);
    std::vector<int> poly;
    for (size_t i = 0; i < m.points.size(); ++i)
        poly.push_back(static_cast<int>(i));
    m.polygons = {poly};
    if (tag)
        m.tags = {tag};
    return m;
}

struct SurfaceBoundsTest : ::testing::Test {
    Host host;
    FakeParamServices fake;
    FakeSceneServices scene;
    SurfaceBoundsTest() {
        fake.offerTo(host);
        scene.offerTo(host);
        resetParamLibState();
        scene.surfaces[kSkin] = {"Skin", fakeHandle<LWChanGroupID>(0x31)};
        scene.surfaces[kCloth] = {"Cloth", fakeHandle<LWChanGroupID>(0x32)};
    }
    // The box starts at 99, a value no test expects, so an entry the library fails to write shows
    // up in the comparison. The check is a non-fatal EXPECT because gtest's fatal assertions
    // cannot be used in a function that returns a value.
    Box bounds(LWSurfaceID surface, bool expectFound) {
        Box box;
        box.fill(99);
        EXPECT_EQ(ondle::surfaceBoundingBox(surface, box.data()), expectFound);
        return box;
    }
};

} // namespace

TEST_F(SurfaceBoundsTest, OneBoxAroundEveryObjectThatUsesTheSurface) {
    FakeMesh arm = polygonMesh({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}, "Skin");
    FakeMesh leg = polygonMesh({{-3, -1, 4}, {-2, -1, 4}, {-2, 0, 5}}, "Skin");
    // Tagged "Skin" too, but its object does not list the surface.
    FakeMesh statue = polygonMesh({{50, 50, 50}, {51, 50, 50}, {51, 51, 50}}, "Skin");
    // Each object is a name, its layers as pairs of an existence flag and a mesh, and its surface
    // list. The leg lists the cloth first, so the search must go past the first surface.
    scene.objects = {{"arm", {{true, &arm}}, {kSkin}},
                     {"statue", {{true, &statue}}, {kCloth}},
                     {"leg", {{true, &leg}}, {kCloth, kSkin}}};

    // In x the arm spans 0 to 1 and the leg -3 to -2, which join to -3 to 1. Taking in the statue
    // would push every maximum to 50 or more.
    EXPECT_EQ(bounds(kSkin, true), (Box{-3, 1, -1, 2, 0, 5}));
    EXPECT_EQ(arm.destroyed, 1);
    EXPECT_EQ(leg.destroyed, 1);
    EXPECT_EQ(statue.destroyed, 0);
}

// The second polygon, tagged in lower case, reaches from -9 to 9 on every axis. A comparison that
// ignored case would therefore return that range instead of the small triangle's.
TEST_F(SurfaceBoundsTest, ATagThatDiffersOnlyInCaseIsAnotherSurface) {
    FakeMesh mesh;
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-9, -9, -9}, {9, 9, 9}, {9, 9, 8}};
    mesh.polygons = {{0, 1, 2}, {3, 4, 5}};
    mesh.tags = {"Skin", "skin"};
    scene.objects = {{"body", {{true, &mesh}}, {kSkin}}};
    EXPECT_EQ(bounds(kSkin, true), (Box{0, 1, 0, 1, 0, 0}));
}

// A missing layer and an existing layer without a mesh both come before the last one, so neither
// may end the walk. Stopping at the empty third layer would give 2 to 3 in x instead of -1 to 3.
TEST_F(SurfaceBoundsTest, EveryExistingLayerWithAMeshCounts) {
    FakeMesh hidden = polygonMesh({{-40, 0, 0}, {-41, 0, 0}, {-41, 1, 0}}, "Skin");
    FakeMesh second = polygonMesh({{2, 2, 2}, {3, 2, 2}, {3, 3, 2}}, "Skin");
    FakeMesh fourth = polygonMesh({{-1, 5, 2}, {0, 5, 2}, {0, 6, 3}}, "Skin");
    scene.objects = {
        {"body", {{false, &hidden}, {true, &second}, {true, nullptr}, {true, &fourth}}, {kSkin}}};
    EXPECT_EQ(bounds(kSkin, true), (Box{-1, 3, 2, 6, 2, 3}));
    EXPECT_EQ(hidden.destroyed, 0);
    EXPECT_EQ(second.destroyed, 1);
    EXPECT_EQ(fourth.destroyed, 1);
}

// Listing a surface is not enough to find it: both objects list the skin, yet one has only other
// polygons and the other has no layers. The result is false, but the box is still filled in.
TEST_F(SurfaceBoundsTest, NoPolygonsOfTheSurfaceGiveTheUnitBox) {
    FakeMesh cloth = polygonMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, "Cloth");
    FakeMesh untagged = polygonMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, nullptr);
    scene.objects = {{"shirt", {{true, &cloth}, {true, &untagged}}, {kSkin, kCloth}},
                     {"nothing", {}, {kSkin}}};
    EXPECT_EQ(bounds(kSkin, false), kUnitBox);

    scene.objects.clear();
    EXPECT_EQ(bounds(kSkin, false), kUnitBox);
}

// The result says whether a polygon matched, not whether the box has any volume, so three
// identical points still count as found.
TEST_F(SurfaceBoundsTest, AFlatSurfaceStillHasABox) {
    // A single point per axis is a valid box: minimum equals maximum.
    FakeMesh plane = polygonMesh({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, "Skin");
    scene.objects = {{"dot", {{true, &plane}}, {kSkin}}};
    EXPECT_EQ(bounds(kSkin, true), (Box{1, 1, 2, 2, 3, 3}));
}

// A surface without a name matches a polygon without a tag, and a missing name is no wildcard. If
// the tagged polygon counted, x would run from -6 to 2 instead of 0 to 2.
TEST_F(SurfaceBoundsTest, UnnamedSurfaceMatchesOnlyUntaggedPolygons) {
    const LWSurfaceID unnamed = fakeHandle<LWSurfaceID>(0x40);
    scene.surfaces[unnamed] = {nullptr, nullptr};
    FakeMesh untagged = polygonMesh({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, nullptr);
    FakeMesh tagged = polygonMesh({{-5, -5, -5}, {-6, -5, -5}, {-6, -6, -5}}, "Skin");
    scene.objects = {{"a", {{true, &untagged}}, {unnamed}}, {"b", {{true, &tagged}}, {unnamed}}};
    EXPECT_EQ(bounds(unnamed, true), (Box{0, 2, 0, 2, 0, 0}));
}

TEST_F(SurfaceBoundsTest, ObjectHasSurfaceLooksThroughTheObjectsList) {
    scene.objects = {{"shirt", {}, {kCloth, kSkin}}, {"bare", {}, {}}};
    struct Case {
        const char *object;
        LWSurfaceID surface;
        bool has;
    };
    // A null surface, a null object name and an object absent from the scene all answer false. The
    // last row shows that object names are compared with regard to case.
    const Case cases[] = {
        {"shirt", kSkin, true},  {"shirt", kCloth, true}, {"shirt", nullptr, false},
        {"bare", kSkin, false},  {"ghost", kSkin, false}, {nullptr, kSkin, false},
        {"Shirt", kSkin, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ondle::objectHasSurface(c.object, c.surface), c.has)
            << (c.object ? c.object : "(null)");
}

// The parent comes from the group the fixture gave the skin surface, and a null surface gives a
// null parent. Using the same name twice still makes two separate groups.
TEST_F(SurfaceBoundsTest, PluginChannelGroupGoesUnderTheSurfaceGroup) {
    const LWChanGroupID underSurface = ondle::createPluginChannelGroup("Ondle_NormalMap", kSkin);
    const LWChanGroupID topLevel = ondle::createPluginChannelGroup("Ondle_NormalMap", nullptr);
    ASSERT_EQ(fake.groups.size(), 2u);
    EXPECT_EQ(fake.groups[0].id, underSurface);
    EXPECT_EQ(fake.groups[0].parent, fakeHandle<LWChanGroupID>(0x31));
    EXPECT_EQ(fake.groups[0].name, "Ondle_NormalMap");
    EXPECT_EQ(fake.groups[1].id, topLevel);
    EXPECT_EQ(fake.groups[1].parent, nullptr);
    EXPECT_NE(underSurface, topLevel);
}
