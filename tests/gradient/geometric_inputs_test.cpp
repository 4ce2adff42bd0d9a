// The geometric gradient inputs through the host's evaluate callback, with a
// context made by the time callback over an in-memory scene.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gradient/context.h"
#include "gradient/gradient_callbacks.h"
#include "tests/support/fake_items.h"

using namespace ondle;

namespace {

// Feeds hand-made spots to the evaluate callback and checks the number each geometric input
// returns, including the fallbacks for absent items, services and mesh data. An evaluation
// combines three sources: the spot, the item picked in the description, and the context whose
// cache was filled at setup. The distance and object-axis inputs use the picked item, or the
// shaded object when nothing is picked. The weight map tests extend the same fixture with a fake
// mesh. Host callbacks are plain function pointers, so the fakes reach their state through static
// members.
constexpr double kHalfPi = 1.5707963267948966;

LWMicropol spotAt(const Vector3 &position, const Vector3 &normal, LWItemID object) {
    LWMicropol mp{};
    position.toArray(mp.wPos);
    normal.toArray(mp.wNorm);
    mp.objID = object;
    return mp;
}

// One scene and one context serve a whole test. The description is shared and rewritten by every
// `eval`, while the context keeps the items as they were when setup ended.
struct GeometricInputsTest : ::testing::Test {
    FakeItems fake;
    LWItemID shaded, tilted, atOrigin, light, stranger;
    LWTxtrParamDesc desc{};
    gParamData context = nullptr;

    void SetUp() override {
        shaded = fake.addObject(1, {1, 2, 3});
        tilted = fake.addObject(2, {0, 0, 0});
        // The axes are given as right, up, forward, so this object's x, y and z point along world
        // y, z and x.
        fake.setAxes(tilted, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}); // +Y points along world +Z
        // The inputs read the items' own axes and their world positions: make
        // the other codes answer differently so that a wrong code shows.
        for (LWItemID id : {shaded, tilted}) {
            fake.items[id].params[LWIP_W_RIGHT] = {0, 0, 0};
            fake.items[id].params[LWIP_W_UP] = {0, 0, 0};
            fake.items[id].params[LWIP_W_FORWARD] = {0, 0, 0};
            fake.items[id].params[LWIP_POSITION] = {-40, 0, 0};
        }
        atOrigin = fake.addObject(3, {0, 0, 0});
        light = fake.addLight(4, LWLIGHT_POINT, {50, 50, 50});
        stranger = fakeHandle<LWItemID>(5); // not an item of the scene
        fake.install();
        // Made last, because it copies the items through the installed services; an object added
        // later is missing from its cache.
        context = createGradientContext(nullptr, &desc, 1, 0.0, 0);
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override { destroyGradientContext(&desc, 1, context); }

    // The spot is taken by value and the pick is overwritten on each call, so neither carries over
    // from one evaluation to the next.
    double eval(int input, LWMicropol mp, LWItemID picked = LWITEM_NULL) {
        desc.itemID = picked;
        return evaluateGradientInput(&desc, input, &mp, context);
    }
};

TEST_F(GeometricInputsTest, NumbersOutsideTheTableGiveOne) {
    LWMicropol mp = spotAt({0, 0, 0}, {0, 1, 0}, shaded);
    // The fallback is 1, unlike the 0 that known inputs give when the data they need is missing.
    for (int input : {0, 37, -1, 1000})
        EXPECT_EQ(eval(input, mp), 1.0) << input;
}

TEST_F(GeometricInputsTest, ValuesTakenFromTheSpot) {
    LWMicropol mp = spotAt({0, 0, 0}, {0, 1, 0}, shaded);
    mp.bumpHeight = -0.25;
    mp.cosine = 0.5;
    mp.rayLength = 12.5;
    EXPECT_EQ(eval(1, mp), -0.25);
    // pi / 2 * 0.5 = pi / 4; the arc cosine of 0.5 would be pi / 3, about 1.047.
    EXPECT_EQ(eval(3, mp), 0.7853981633974483); // linear in the cosine, no arc cosine
    EXPECT_EQ(eval(5, mp), 12.5);
    mp.cosine = 1.0;
    EXPECT_EQ(eval(3, mp), kHalfPi);
}

// The slope is 1 minus the dot product of the normalised normal and the up axis, so it runs from 0
// along the axis to 2 against it. The normals here are not of unit length on purpose: (0, -3, 0)
// still gives 1 - (-1) = 2. A zero normal has a dot product of 0 and lands on 1.
TEST_F(GeometricInputsTest, SlopeAgainstTheObjectsUpAxis) {
    const struct {
        const char *name;
        Vector3 normal;
        LWItemID object;
        double expected;
    } cases[] = {
        {"against up", {0, -3, 0}, shaded, 2.0},
        {"along up", {0, 5, 0}, shaded, 0.0},
        {"perpendicular", {2, 0, 0}, shaded, 1.0},
        {"tilted object uses its own axis", {0, 0, 4}, tilted, 0.0},
        {"tilted object, world up is perpendicular", {0, 1, 0}, tilted, 1.0},
        {"not a scene object: world up", {0, -3, 0}, stranger, 2.0},
        {"no object: world up", {0, 1, 0}, LWITEM_NULL, 0.0},
        {"zero normal", {0, 0, 0}, shaded, 1.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(eval(2, spotAt({0, 0, 0}, c.normal, c.object)), c.expected) << c.name;
}

// Distances are never negative and leave out the axes an input does not name. Without a pick the
// shaded object at (1, 2, 3) counts: from (4, 6, 3) the offset is (3, 4, 0), so 5. A pick that is
// not a scene object does not fall back to the shaded object but to the origin, as the light at
// (50, 50, 50) shows by also giving 5.
TEST_F(GeometricInputsTest, DistancesToTheObject) {
    const double zx = std::sqrt(3.0 * 3.0 + 12.0 * 12.0);
    const double yz = std::sqrt(4.0 * 4.0 + 12.0 * 12.0);
    const struct {
        const char *name;
        int input;
        Vector3 spot;
        LWItemID picked;
        double expected;
    } cases[] = {
        {"no pick: the shaded object itself", 6, {4, 6, 3}, LWITEM_NULL, 5.0},
        {"a picked light is not an object: origin", 6, {3, 4, 0}, light, 5.0},
        {"an unknown pick: origin", 6, {3, 4, 0}, stranger, 5.0},
        {"x", 7, {3, -4, 12}, atOrigin, 3.0},
        {"y", 8, {3, -4, 12}, atOrigin, 4.0},
        {"z", 9, {3, -4, -12}, atOrigin, 12.0},
        {"xy ignores z", 18, {3, 4, 12}, atOrigin, 5.0},
        {"yz ignores x", 19, {3, 4, 12}, atOrigin, yz},
        {"zx ignores y", 20, {3, 4, 12}, atOrigin, zx},
        {"picked object at (1, 2, 3)", 6, {1, 2, 10}, shaded, 7.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(eval(c.input, spotAt(c.spot, {0, 1, 0}, shaded), c.picked), c.expected)
            << c.name;
}

// The sign is opposite to the dot product: -pi / 2 when the normal runs along the axis, 0 when
// perpendicular or zero, and +pi / 2 when it runs against. Inputs 12 to 14 use an object's x, y
// and z axes, and 15 to 17 those of the world.
TEST_F(GeometricInputsTest, AxesAgainstTheNormal) {
    const struct {
        const char *name;
        int input;
        Vector3 normal;
        LWItemID picked;
        double expected;
    } cases[] = {
        {"world y along the normal", 16, {0, 2, 0}, LWITEM_NULL, -kHalfPi},
        {"world x perpendicular", 15, {0, 2, 0}, LWITEM_NULL, 0.0},
        {"world z against", 17, {0, 0, -1}, LWITEM_NULL, kHalfPi},
        {"object z against", 14, {0, 0, -1}, atOrigin, kHalfPi},
        {"object x along", 12, {3, 0, 0}, LWITEM_NULL, -kHalfPi},
        {"tilted object's y is world z", 13, {0, 0, 1}, tilted, -kHalfPi},
        {"tilted object's z is world x", 14, {0, 0, 1}, tilted, 0.0},
        {"a light is not an object: world axis", 13, {0, 1, 0}, light, -kHalfPi},
        {"zero normal", 12, {0, 0, 0}, LWITEM_NULL, 0.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(eval(c.input, spotAt({0, 0, 0}, c.normal, shaded), c.picked), c.expected)
            << c.name;
}

TEST_F(GeometricInputsTest, WithoutItemInfoOnlyTheInputsThatNeedNoItemsRemain) {
    // The context from setup still holds its cache; what is gone is the service consulted during
    // evaluation.
    fake.install(false, true, true);
    LWMicropol mp = spotAt({3, 4, 0}, {0, -3, 0}, shaded);
    // The distances are 0 here, not the 5 from (3, 4, 0) to the origin that an unknown pick would
    // give.
    for (int input : {6, 7, 8, 9, 12, 13, 14, 18, 19, 20})
        EXPECT_EQ(eval(input, mp, atOrigin), 0.0) << input;
    EXPECT_EQ(eval(2, mp), 2.0);      // slope falls back to the world's up axis
    EXPECT_EQ(eval(16, mp), kHalfPi); // world axes need no service
}

TEST_F(GeometricInputsTest, ObjectMissingFromTheCacheGivesZeroVectors) {
    // A scene object added after the context was made is in the scene but not in the cache.
    const LWItemID late = fake.addObject(6, {9, 9, 9});
    LWMicropol mp = spotAt({3, 4, 0}, {0, -3, 0}, late);
    // The object passes the membership test, so there is no fallback to the world's up axis, which
    // would have given 2.
    EXPECT_EQ(eval(2, mp), 1.0);  // zero up axis
    EXPECT_EQ(eval(6, mp), 5.0);  // measured from the origin
    EXPECT_EQ(eval(13, mp), 0.0); // zero axis
}

// Ray casts see the spot and the incoming ray as they are.
struct RayCastLog {
    // Static because the host's ray cast is a bare function pointer with no user data, so the fake
    // has nowhere else to take its answer from or leave its arguments.
    static inline double result = 0.0;
    static inline Vector3 position, direction;
    static double cast(const LWDVector p, const LWDVector d) {
        position = Vector3::fromArray(p);
        direction = Vector3::fromArray(d);
        return result;
    }
};

TEST_F(GeometricInputsTest, SurfaceThickness) {
    LWMicropol mp = spotAt({1, 2, 3}, {0, 1, 0}, shaded);
    Vector3(0, -4, 0).toArray(mp.ray);
    EXPECT_EQ(eval(11, mp), 0.0) << "no ray cast";

    mp.rayCast = &RayCastLog::cast;
    const struct {
        double cast;
        // A negative cast result becomes 0; zero and positive distances pass through unchanged.
        double expected;
    } cases[] = {{-1.0, 0.0}, {0.0, 0.0}, {0.25, 0.25}, {7.5, 7.5}};
    for (const auto &c : cases) {
        RayCastLog::result = c.cast;
        EXPECT_EQ(eval(11, mp), c.expected) << c.cast;
    }
    // The log keeps the arguments of the last cast, which are the same for every case.
    EXPECT_EQ(RayCastLog::position, Vector3(1, 2, 3));
    EXPECT_EQ(RayCastLog::direction, Vector3(0, -4, 0)); // not normalised
}

TEST_F(GeometricInputsTest, NullContextEvaluatesWithoutItemsAtTimeZero) {
    LWMicropol mp = spotAt({3, 4, 0}, {0, -3, 0}, shaded);
    desc.itemID = LWITEM_NULL;
    // The shaded object at (1, 2, 3) is ignored, since there is no cache to find it in; its
    // distance would be sqrt(17), about 4.12.
    EXPECT_EQ(evaluateGradientInput(&desc, 6, &mp, nullptr), 5.0); // from the origin
    // As with an object missing from the cache, the axis is zero and the slope 1, not the 2
    // measured against world up.
    EXPECT_EQ(evaluateGradientInput(&desc, 2, &mp, nullptr), 1.0); // zero up axis
    EXPECT_EQ(evaluateGradientInput(&desc, 16, &mp, nullptr), kHalfPi);
    EXPECT_EQ(evaluateGradientInput(nullptr, 6, &mp, nullptr), 5.0); // no description: no pick
}

// A mesh info with one weight map of a chosen dimension over four points.
struct WeightMesh {
    // The callbacks below capture nothing, as function pointers require, and find their mesh here.
    // The mesh constructed last is the one they serve.
    static inline WeightMesh *current = nullptr;
    LWMeshInfo info{};
    void *selected = nullptr;
    int dimension = 1;
    std::map<int, float> values; // point index -> first value
    int destroyed = 0;
    int gets = 0;

    WeightMesh() {
        current = this;
        info.pntVSelect = [](LWMeshInfoID, void *vmap) {
            current->selected = vmap;
            return current->dimension; // values per point, as a host reports them
        };
        info.pntVGet = [](LWMeshInfoID, LWPntID point, float *out) {
            current->gets++;
            // Points are small integers dressed as handles, so the handle converts straight back
            // to its key in `values`.
            auto found =
                current->values.find(static_cast<int>(reinterpret_cast<std::uintptr_t>(point)));
            if (found == current->values.end())
                return 0;
            // Writes as many floats as the map's dimension, counting up from the stored value, so
            // reading any value but the first changes the sum.
            for (int i = 0; i < current->dimension; ++i)
                out[i] = found->second + static_cast<float>(i);
            return 1;
        };
        info.destroy = [](LWMeshInfoID) { current->destroyed++; };
    }
};

// Adds a mesh to the scene of the base fixture and records who asks for it. `answer` is what the
// mesh info service hands out, so a test can swap it for null.
struct WeightMapTest : GeometricInputsTest {
    WeightMesh mesh;
    std::vector<std::pair<LWItemID, int>> meshCalls;
    static inline WeightMapTest *self = nullptr;
    LWMeshInfoID answer = nullptr;
    // The same number the tests pass as the picked item: for this input the pick's handle is a
    // vertex map, not a scene item.
    void *vmap = fakeHandle<void *>(0x77);

    void SetUp() override {
        GeometricInputsTest::SetUp();
        self = this;
        answer = &mesh.info;
        fake.objectInfo.meshInfo = [](LWItemID obj, int frozen) {
            self->meshCalls.emplace_back(obj, frozen);
            return self->answer;
        };
    }
    LWMicropol spot(float w0, float w1, float w2, float w3) {
        LWMicropol mp = spotAt({0, 0, 0}, {0, 1, 0}, shaded);
        const float w[4] = {w0, w1, w2, w3};
        for (int i = 0; i < 4; ++i) {
            // Handles start at 1, because a null vertex marks an empty slot.
            mp.verts[i] = fakeHandle<LWPntID>(static_cast<std::uintptr_t>(i + 1));
            mp.weights[i] = w[i];
        }
        return mp;
    }
};

TEST_F(WeightMapTest, SumsTheMapsValuesByTheSpotsWeights) {
    mesh.values = {{1, 1.0f}, {2, 0.25f}, {3, 8.0f}};
    // 0.5 * 1 + 0.5 * 0.25 = 0.625; point 3 holds 8 but has weight 0 and adds nothing.
    EXPECT_EQ(eval(10, spot(0.5f, 0.5f, 0.0f, 0.0f), fakeHandle<LWItemID>(0x77)), 0.625);
    ASSERT_EQ(meshCalls.size(), 1u);
    // The mesh asked for is the shaded object's, with 1 as the frozen argument.
    EXPECT_EQ(meshCalls[0], std::make_pair(shaded, 1));
    EXPECT_EQ(mesh.selected, vmap);
    // The mesh info obtained for an evaluation is released exactly once.
    EXPECT_EQ(mesh.destroyed, 1);

    // A point without a value adds nothing and the other weights are not renormalised.
    mesh.values = {{2, 0.25f}};
    // 0.5 * 0.25; dividing by the weight of the one point that has a value would give 0.25.
    EXPECT_EQ(eval(10, spot(0.5f, 0.5f, 0.0f, 0.0f), fakeHandle<LWItemID>(0x77)), 0.125);
    // Not clamped to the table's range.
    mesh.values = {{1, 3.0f}};
    EXPECT_EQ(eval(10, spot(1.0f, 0.0f, 0.0f, 0.0f), fakeHandle<LWItemID>(0x77)), 3.0);
}

TEST_F(WeightMapTest, EmptySlotsAreNotAsked) {
    mesh.values = {{1, 1.0f}, {2, 1.0f}, {3, 1.0f}, {4, 1.0f}};
    LWMicropol mp = spot(0.25f, 0.25f, 0.25f, 0.25f);
    mp.verts[1] = nullptr;
    mp.verts[3] = nullptr;
    EXPECT_EQ(eval(10, mp, fakeHandle<LWItemID>(0x77)), 0.5);
    // Just the two filled slots lead to a read, so a null point never reaches the mesh.
    EXPECT_EQ(mesh.gets, 2);
}

TEST_F(WeightMapTest, MapsWithSeveralValuesPerPointUseTheFirst) {
    // Any picked map writes all its values per point: a buffer of one float
    // would be overrun (the address sanitizer run shows it).
    mesh.values = {{1, 0.5f}, {2, 0.25f}};
    for (int dimension : {2, 4, 64, 65, 300}) {
        mesh.dimension = dimension;
        // 1 * 0.5 + 2 * 0.25 = 1, whatever the dimension; the second values, 1.5 and 1.25, would
        // give 4.
        EXPECT_EQ(eval(10, spot(1.0f, 2.0f, 0.0f, 0.0f), fakeHandle<LWItemID>(0x77)), 1.0)
            << dimension;
    }
}

TEST_F(WeightMapTest, MissingPiecesGiveZero) {
    mesh.values = {{1, 1.0f}};
    const LWMicropol mp = spot(1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(eval(10, mp, LWITEM_NULL), 0.0) << "no map picked";
    // With nothing picked, the evaluation ends before it asks for a mesh.
    EXPECT_TRUE(meshCalls.empty());

    answer = nullptr;
    EXPECT_EQ(eval(10, mp, fakeHandle<LWItemID>(0x77)), 0.0) << "no mesh info";

    answer = &mesh.info;
    mesh.info.destroy = nullptr; // a mesh info without destroy is simply not released
    EXPECT_EQ(eval(10, mp, fakeHandle<LWItemID>(0x77)), 1.0);

    // The third flag leaves out the object info, the service that hands out mesh infos.
    fake.install(true, true, false);
    EXPECT_EQ(eval(10, mp, fakeHandle<LWItemID>(0x77)), 0.0) << "no object info";
}

} // namespace
