// The texture sample point of a shaded spot: what is copied, what is left to
// the host, and the dominant object and world axes.
#include <gtest/gtest.h>

#include <cstring>

#include "hostsim/scene/vparam.h"
#include "hostsim/services/host.h"
#include "plugin/sample_point.h"
#include "tests/support/fake_param_services.h"
#include "tests/support/fake_scene_services.h"
#include "tests/support/paramlib_state.h"

using hostsim::Host;
using ondle::dominantAxis;
using ondle::fillSamplePoint;

namespace {

// The tests pass these opaque handles along and compare them. kPolygon is the handle of index 0,
// the first entry in a FakeMesh's polygon list.
const LWSurfaceID kSurface = fakeHandle<LWSurfaceID>(0x51);
const LWItemID kObject = fakeHandle<LWItemID>(0x52);
const LWPolID kPolygon = FakeMesh::polygon(0);

// The tests look only at the addresses of these four functions, to see that each pointer reaches
// the sample point.
int illuminateStub(LWItemID, const LWDVector, LWDVector, LWDVector) {
    return 0;
}
double rayTraceStub(const LWDVector, const LWDVector, LWDVector) {
    return 0;
}
double rayCastStub(const LWDVector, const LWDVector) {
    return 0;
}
double rayShadeStub(const LWDVector, const LWDVector, struct st_LWShaderAccess *) {
    return 0;
}

// A spot with a distinct value in every field that the sample point copies.
LWShaderAccess makeAccess() {
    LWShaderAccess a;
    // Zeroing first gives a defined value to the fields that are not set below.
    std::memset(static_cast<void *>(&a), 0, sizeof a);
    // Spot minus source is (4-1, 5-1, 6-1) = (3, 4, 5), the ray that the copy test expects. Its
    // length is about 7.07, so it cannot be confused with the rayLength of 7.5 set below.
    const double oPos[3] = {1, 2, 3}, wPos[3] = {4, 5, 6}, src[3] = {1, 1, 1};
    std::memcpy(a.oPos, oPos, sizeof oPos);
    std::memcpy(a.wPos, wPos, sizeof wPos);
    std::memcpy(a.raySource, src, sizeof src);
    // The largest component is y here but z in wNorm. An axis taken from the wrong normal would
    // therefore come out as 2 instead of 1.
    a.gNorm[0] = 0.2, a.gNorm[1] = -0.9, a.gNorm[2] = 0.3;
    a.wNorm[0] = 0.1, a.wNorm[1] = 0.2, a.wNorm[2] = 0.97;
    a.bumpHeight = 0.25;
    a.spotSize = 0.01;
    a.rayLength = 7.5;
    a.cosine = 0.8;
    // Indices 0, 4 and 8 are the diagonal, so both 3x3 transforms start as the identity.
    for (int i = 0; i < 9; ++i) {
        a.oXfrm[i] = i % 4 == 0 ? 1.0 : 0.0;
        a.wXfrm[i] = i % 4 == 0 ? 1.0 : 0.0;
    }
    a.oXfrm[1] = 0.5; // so that the two transforms differ
    a.objID = kObject;
    for (int i = 0; i < 4; ++i) {
        a.verts[i] = FakeMesh::point(i);
        // Weights run 0.1 to 0.4 and world positions are 10 * i + j, so vertex 2 holds 20, 21, 22.
        // A swapped vertex or component changes the bytes compared later.
        a.weights[i] = 0.1f * static_cast<float>(i + 1);
        for (int j = 0; j < 3; ++j)
            a.vertsWPos[i][j] = static_cast<float>(10 * i + j);
    }
    a.polNum = 17;
    a.illuminate = &illuminateStub;
    a.rayTrace = &rayTraceStub;
    a.rayCast = &rayCastStub;
    a.rayShade = &rayShadeStub;
    // Without a polygon the object axis has to come from the transform. Tests that want the mesh
    // route set this field themselves.
    a.polygon = nullptr;
    return a;
}

// GoogleTest builds a new fixture for each test, so the fakes' call records and the host's offers
// start fresh. The paramlib state lives outside the fixture and has to be reset explicitly.
struct SamplePointTest : ::testing::Test {
    Host host;
    FakeParamServices fake;
    FakeSceneServices scene;
    SamplePointTest() {
        fake.offerTo(host);
        scene.offerTo(host);
        resetParamLibState();
    }
    LWMicropol fill(const LWShaderAccess &access) {
        LWMicropol mp;
        std::memset(static_cast<void *>(&mp), 0, sizeof mp);
        fillSamplePoint(mp, access, kSurface);
        return mp;
    }
};

// Writes the object's x, y and z axes, given in world space, as the columns of the row-major
// wXfrm. Column k occupies indices k, k + 3 and k + 6: c0 = {0, 0, 3} puts its 3 into wXfrm[6].
// oXfrm is left untouched.
void setColumns(LWShaderAccess &a, const double c0[3], const double c1[3], const double c2[3]) {
    for (int i = 0; i < 3; ++i) {
        a.wXfrm[3 * i] = c0[i];
        a.wXfrm[3 * i + 1] = c1[i];
        a.wXfrm[3 * i + 2] = c2[i];
    }
}

} // namespace

TEST(DominantAxis, TiesGoToTheLowerAxis) {
    struct Case {
        double x, y, z;
        int axis;
    };
    // A later axis wins only when strictly larger: 0.31 beats 0.3, while {0, 1, 1} stays at 1 and
    // the zero vector gives 0. Negative components are covered through the normals in the tests
    // below.
    const Case cases[] = {
        {1, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 2}, {1, 1, 0, 0},        {0, 1, 1, 1},
        {1, 0, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {0.3, 0.2, 0.31, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dominantAxis(c.x, c.y, c.z), c.axis) << c.x << ' ' << c.y << ' ' << c.z;
}

TEST_F(SamplePointTest, CopiesTheSpotAndLeavesTheHostsOwnDoubleAlone) {
    const LWShaderAccess a = makeAccess();
    const LWMicropol mp = fill(a);

    EXPECT_EQ(mp.txVal, fake.initialTxVal); // as initMP left it
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mp.oPos[i], a.oPos[i]);
        EXPECT_EQ(mp.wPos[i], a.wPos[i]);
        // The shader access set up here supplies no object scale, so 1 is expected on each axis.
        EXPECT_EQ(mp.oScl[i], 1.0);
        EXPECT_EQ(mp.gNorm[i], a.gNorm[i]);
        EXPECT_EQ(mp.wNorm[i], a.wNorm[i]);
        EXPECT_EQ(mp.raySource[i], a.raySource[i]);
    }
    // From the ray's source to the spot, left at its length.
    EXPECT_EQ(mp.ray[0], 3.0);
    EXPECT_EQ(mp.ray[1], 4.0);
    EXPECT_EQ(mp.ray[2], 5.0);
    EXPECT_EQ(mp.bumpHeight, a.bumpHeight);
    EXPECT_EQ(mp.spotSize, a.spotSize);
    EXPECT_EQ(mp.rayLength, a.rayLength);
    EXPECT_EQ(mp.cosine, a.cosine);
    // These compare whole arrays byte for byte. The 0.5 in oXfrm[1] makes the check fail if the
    // two transforms are exchanged.
    EXPECT_EQ(std::memcmp(mp.oXfrm, a.oXfrm, sizeof mp.oXfrm), 0);
    EXPECT_EQ(std::memcmp(mp.wXfrm, a.wXfrm, sizeof mp.wXfrm), 0);
    EXPECT_EQ(mp.objID, kObject);
    EXPECT_EQ(mp.srfID, kSurface);
    EXPECT_EQ(std::memcmp(mp.verts, a.verts, sizeof mp.verts), 0);
    EXPECT_EQ(std::memcmp(mp.weights, a.weights, sizeof mp.weights), 0);
    EXPECT_EQ(std::memcmp(mp.vertsWPos, a.vertsWPos, sizeof mp.vertsWPos), 0);
    EXPECT_EQ(mp.polNum, 17);
    EXPECT_EQ(mp.context, 0);
    EXPECT_EQ(mp.illuminate, a.illuminate);
    EXPECT_EQ(mp.rayTrace, a.rayTrace);
    EXPECT_EQ(mp.rayCast, a.rayCast);
    EXPECT_EQ(mp.rayShade, a.rayShade);
    EXPECT_EQ(mp.flags, 0);
    EXPECT_EQ(mp.polygon, nullptr);
}

TEST_F(SamplePointTest, WorldAxisFollowsTheGeometricNormal) {
    struct Case {
        double n[3];
        int axis;
    };
    // Size decides, not sign: {0, 0, -4} gives 2 and {-3, 1, 2} gives 0. Ties go to the lower
    // axis, and a zero normal still yields a valid axis, 0.
    const Case cases[] = {
        {{0.2, -0.9, 0.3}, 1}, {{1, 1, 0}, 0}, {{0, 1, 1}, 1},  {{1, 0, 1}, 0},
        {{0, 0, -4}, 2},       {{0, 0, 0}, 0}, {{-3, 1, 2}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n[0] << ' ' << c.n[1] << ' ' << c.n[2]);
        LWShaderAccess a = makeAccess();
        std::memcpy(a.gNorm, c.n, sizeof c.n);
        const LWMicropol mp = fill(a);
        EXPECT_EQ(mp.wAxis, c.axis);
        // No polygon and an unrotated object: the object axis is the world axis.
        EXPECT_EQ(mp.oAxis, c.axis);
    }
    // With a null polygon there is no face to look up, so no mesh info may be requested.
    EXPECT_TRUE(scene.meshInfoCalls.empty());
}

TEST_F(SamplePointTest, WithoutAPolygonTheObjectAxisFollowsTheRotatedObject) {
    // Object x along world z, object y along world x, object z along world y,
    // with a scale that the axes must not depend on.
    LWShaderAccess a = makeAccess();
    const double c0[3] = {0, 0, 3}, c1[3] = {2, 0, 0}, c2[3] = {0, 5, 0};
    setColumns(a, c0, c1, c2);
    struct Case {
        double n[3];
        int wAxis, oAxis;
    };
    // The object axis is the column most nearly parallel to the normal. World z matches c0, giving
    // 0; world x matches c1, giving 1; world -y matches c2 with a negative dot product, whose sign
    // is ignored, giving 2.
    const Case cases[] = {{{0, 0, 1}, 2, 0}, {{1, 0, 0}, 0, 1}, {{0, -1, 0}, 1, 2}};
    for (const Case &c : cases) {
        std::memcpy(a.gNorm, c.n, sizeof c.n);
        const LWMicropol mp = fill(a);
        EXPECT_EQ(mp.wAxis, c.wAxis);
        EXPECT_EQ(mp.oAxis, c.oAxis);
    }
}

TEST_F(SamplePointTest, ObjectAxisComesFromTheRestPoseFaceWhenThereIsOne) {
    // In the rest pose the triangle faces -z (a large, unnormalised normal);
    // deformed, it faces x, as does the spot's world normal.
    FakeMesh mesh;
    // The first two edges give (0, 5, 0) x (5, 0, 0) = (0, 0, -25), facing -z. The same corners in
    // the deformed pose give (0, 5, 0) x (0, 0, 5) = (25, 0, 0), facing +x.
    mesh.points = {{0, 0, 0}, {0, 5, 0}, {5, 0, 0}};
    mesh.other = {{0, 0, 0}, {0, 5, 0}, {0, 0, 5}};
    mesh.polygons = {{0, 1, 2}};
    scene.objectMesh = &mesh;

    LWShaderAccess a = makeAccess();
    a.polygon = kPolygon;
    // The object transform is the identity, so the fallback would give object axis 0 for this
    // normal. Only the rest-pose face can give 2.
    a.gNorm[0] = 1, a.gNorm[1] = 0, a.gNorm[2] = 0;
    const LWMicropol mp = fill(a);
    EXPECT_EQ(mp.oAxis, 2);
    EXPECT_EQ(mp.wAxis, 0);
    EXPECT_EQ(mp.polygon, kPolygon);
    ASSERT_EQ(scene.meshInfoCalls.size(), 1u);
    EXPECT_EQ(scene.meshInfoCalls[0], std::make_pair(kObject, 1));
    // The caller owns the mesh info it was given and must release it exactly once.
    EXPECT_EQ(mesh.destroyed, 1);
}

TEST_F(SamplePointTest, ObjectAxisFallsBackToTheTransformWithoutAUsableFace) {
    FakeMesh edge; // two vertices: no face normal
    edge.points = {{0, 0, 0}, {0, 0, 1}};
    edge.polygons = {{0, 1}};

    struct Case {
        const char *what;
        FakeMesh *mesh;
        bool withObjectInfo;
        int meshInfoCalls;
    };
    // The first case obtains a mesh info but finds no usable normal, the second asks and gets
    // null, and the third cannot ask at all, hence the 0 calls.
    const Case cases[] = {
        {"polygon of two vertices", &edge, true, 1},
        {"no mesh info", nullptr, true, 1},
        {"no object info", &edge, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one host, scene and edge mesh, so state, call records and service
        // availability are set anew for each.
        resetParamLibState();
        scene.meshInfoCalls.clear();
        scene.objectMesh = c.mesh;
        if (c.withObjectInfo)
            host.restore(LWOBJECTINFO_GLOBAL4);
        else
            host.withhold(LWOBJECTINFO_GLOBAL4);
        edge.destroyed = 0;

        LWShaderAccess a = makeAccess();
        a.polygon = kPolygon;
        // Object x lies along world z, so the normal (0, 0.1, 2) has object components (2, 0,
        // 0.1): object axis 0, world axis 2. Ignoring the transform would give 2 for both.
        const double c0[3] = {0, 0, 1}, c1[3] = {1, 0, 0}, c2[3] = {0, 1, 0};
        setColumns(a, c0, c1, c2);
        a.gNorm[0] = 0, a.gNorm[1] = 0.1, a.gNorm[2] = 2; // world z: object x
        const LWMicropol mp = fill(a);
        EXPECT_EQ(mp.oAxis, 0);
        EXPECT_EQ(mp.wAxis, 2);
        EXPECT_EQ(static_cast<int>(scene.meshInfoCalls.size()), c.meshInfoCalls);
        // The condition groups as (mesh is edge and object info present) ? 1 : 0. A mesh info
        // without a usable face must still be released, so the first case expects 1.
        EXPECT_EQ(edge.destroyed, c.mesh == &edge && c.withObjectInfo ? 1 : 0);
    }
}

TEST(SamplePointHost, StandInHostKeepsItsTxValAndGivesTheRestPoseFace) {
    Host host;
    resetParamLibState();
    hostsim::Object &object = host.scene().addObject("leaf");
    hostsim::Mesh mesh;
    // Rest pose facing -z; the deformed pose faces +x, like the spot.
    mesh.basePositions = {{0, 0, 0}, {0, 5, 0}, {5, 0, 0}};
    mesh.otherPositions = {{0, 0, 0}, {0, 5, 0}, {0, 0, 5}};
    hostsim::Polygon tri;
    tri.vertices = {0, 1, 2};
    tri.surface = "Leaf";
    mesh.polygons = {tri};
    // The layer list is assigned once the mesh is complete, with its polygon already in place.
    object.layers = {mesh};

    LWShaderAccess a = makeAccess();
    a.objID = object.id();
    a.polygon = hostsim::polygonHandle(0);
    a.gNorm[0] = 1, a.gNorm[1] = 0, a.gNorm[2] = 0;
    LWMicropol mp;
    std::memset(static_cast<void *>(&mp), 0, sizeof mp);
    fillSamplePoint(mp, a, kSurface);
    EXPECT_EQ(mp.txVal, hostsim::kInitialTxVal);
    EXPECT_EQ(mp.oAxis, 2);
    EXPECT_EQ(mp.wAxis, 0);
}
