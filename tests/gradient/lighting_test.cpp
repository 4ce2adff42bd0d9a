// The light-dependent gradient inputs: the per-light arithmetic on its own,
// and the host side (picked lights, light lists, flags, exclusions, ambient)
// through the evaluate callback with fake lights and a fake illuminate.
#include "gradient/lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "gradient/gradient_callbacks.h"
#include "tests/support/fake_items.h"

using namespace ondle;

namespace {

constexpr double kHalfPi = 1.5707963267948966;

TEST(LightingTerms, IncidenceSpecularAndPhongOfKnownGeometry) {
    const Vector3 up(0, 1, 0);
    EXPECT_EQ(incidenceTerm(up, up), kHalfPi);
    EXPECT_EQ(incidenceTerm({0, -1, 0}, up), 0.0);
    EXPECT_EQ(incidenceTerm({1, 0, 0}, up), 0.0);

    // Viewer and light both along the normal.
    const ShadingVectors overhead = shadingVectors({0, 2, 0}, {0, -5, 0});
    EXPECT_EQ(overhead.toViewer, up);
    EXPECT_EQ(overhead.mirror, up);
    EXPECT_EQ(specularTerm(up, overhead), 1.0);
    EXPECT_EQ(phongTerm(up, overhead.mirror), 1.0);

    // Light and viewer on the same side at 60 degrees: the halfway vector is
    // 60 degrees from the normal, and cos(60)^4 = 0.0625.
    const double s = std::sqrt(3.0) / 2.0;
    const ShadingVectors slanted = shadingVectors(up, {-s, -0.5, 0});
    EXPECT_NEAR(specularTerm({s, 0.5, 0}, slanted), 0.0625, 1e-15);
    // The mirror of that ray is (-s, 0.5, 0), 120 degrees from the light.
    EXPECT_EQ(phongTerm({s, 0.5, 0}, slanted.mirror), 0.0);
    EXPECT_NEAR(phongTerm({-s, 0.5, 0}, slanted.mirror), 1.0, 1e-15);
}

TEST(LightingTerms, ZeroLightDirection) {
    const ShadingVectors spot = shadingVectors({0, 1, 0}, {0, -1, -1});
    EXPECT_EQ(incidenceTerm({}, spot.normal), 0.0);
    EXPECT_EQ(phongTerm({}, spot.mirror), 0.0);
    // The halfway vector is the viewer direction alone.
    EXPECT_NEAR(specularTerm({}, spot), std::pow(std::sqrt(0.5), 4.0), 1e-15);
}

// illuminate over a table of lights: direction (light towards spot), colour,
// and whether the light reaches the spot.
struct FakeIlluminate {
    struct Answer {
        Vector3 direction;
        Vector3 color;
        int result = 1;
    };
    static inline std::map<LWItemID, Answer> answers;
    static inline std::vector<LWItemID> asked;
    static inline Vector3 lastDirectionArgument;
    static int illuminate(LWItemID light, const LWDVector, LWDVector direction, LWDVector color) {
        asked.push_back(light);
        lastDirectionArgument = Vector3::fromArray(direction);
        auto found = answers.find(light);
        if (found == answers.end())
            return 0;
        found->second.direction.toArray(direction);
        found->second.color.toArray(color);
        return found->second.result;
    }
};

struct LightingInputsTest : ::testing::Test {
    FakeItems fake;
    LWItemID object, stranger, bright, dim;
    LWTxtrParamDesc desc{};
    gParamData context = nullptr;
    LWMicropol mp{};

    void SetUp() override {
        object = fake.addObject(1);
        stranger = fakeHandle<LWItemID>(2);
        bright = fake.addLight(10, LWLIGHT_POINT, {0, 10, 0});
        dim = fake.addLight(11, LWLIGHT_DISTANT);
        fake.setAxes(dim, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}); // shines straight down
        // Only the light's own forward axis and world position are read.
        fake.items[dim].params[LWIP_W_FORWARD] = {0, 1, 0};
        fake.items[bright].params[LWIP_POSITION] = {0, -10, 0};
        fake.ambientColor = {0.3, 0.6, 0.9};
        fake.install();
        FakeIlluminate::answers = {
            {bright, {{0, -1, 0}, {1, 1, 1}}},
            {dim, {{0, -3, 0}, {0.5, 0.5, 0.5}}},
        };
        FakeIlluminate::asked.clear();
        context = createGradientContext(nullptr, &desc, 1, 1.5, 45);

        // A spot at the origin facing up, seen from straight above.
        Vector3(0, 2, 0).toArray(mp.wNorm);
        Vector3(0, -1, 0).toArray(mp.ray);
        mp.objID = object;
        mp.illuminate = &FakeIlluminate::illuminate;
    }
    void TearDown() override { destroyGradientContext(&desc, 1, context); }

    double eval(int input, LWItemID picked = LWITEM_NULL) {
        desc.itemID = picked;
        return evaluateGradientInput(&desc, input, &mp, context);
    }
};

TEST_F(LightingInputsTest, PickedLightAboveTheSpot) {
    const struct {
        int input;
        LWItemID light;
        double expected;
    } cases[] = {
        {4, bright, kHalfPi}, {4, dim, kHalfPi}, {21, bright, 1.0},
        {21, dim, 1.0},       {22, bright, 1.0}, {22, dim, 1.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(eval(c.input, c.light), c.expected) << c.input;
}

TEST_F(LightingInputsTest, PickedLightBelowTheSpotOrMissing) {
    fake.items[bright].params[LWIP_W_POSITION] = {0, -10, 0};
    fake.items[dim].params[LWIP_FORWARD] = {0, 1, 0};
    destroyGradientContext(&desc, 1, context);
    context = createGradientContext(nullptr, &desc, 1, 1.5, 45);
    for (int input : {4, 21, 22}) {
        EXPECT_EQ(eval(input, bright), 0.0) << input;
        EXPECT_EQ(eval(input, dim), 0.0) << input;
        EXPECT_EQ(eval(input, LWITEM_NULL), 0.0) << "no pick " << input;
    }
    // None of them asks the light itself.
    EXPECT_TRUE(FakeIlluminate::asked.empty());
}

TEST_F(LightingInputsTest, PickedDistantLightMissingFromTheCache) {
    // Without items the distant light's direction is zero: the halfway vector
    // is the viewer's, straight along the normal here.
    desc.itemID = dim;
    EXPECT_EQ(evaluateGradientInput(&desc, 4, &mp, nullptr), 0.0);
    EXPECT_EQ(evaluateGradientInput(&desc, 22, &mp, nullptr), 0.0);
    EXPECT_EQ(evaluateGradientInput(&desc, 21, &mp, nullptr), 1.0);
    // A positioned light missing from the cache sits at the origin; seen from (0, -5, 0) it is
    // above.
    Vector3(0, -5, 0).toArray(mp.wPos);
    desc.itemID = bright;
    EXPECT_DOUBLE_EQ(evaluateGradientInput(&desc, 4, &mp, nullptr), kHalfPi);
}

TEST_F(LightingInputsTest, PickedLightWithoutServicesGivesZero) {
    fake.install(true, false, true);
    for (int input : {4, 21, 22})
        EXPECT_EQ(eval(input, bright), 0.0) << "no light info " << input;
    fake.install(false, true, true);
    for (int input : {4, 21, 22})
        EXPECT_EQ(eval(input, bright), 0.0) << "no item info " << input;
}

TEST_F(LightingInputsTest, SumsOverTheScenesLights) {
    // Intensities 1 and 0.5, both straight above the normal.
    EXPECT_DOUBLE_EQ(eval(24), 1.5);
    EXPECT_DOUBLE_EQ(eval(25), 1.5);
    EXPECT_DOUBLE_EQ(eval(26), 1.5);
    EXPECT_EQ(FakeIlluminate::asked.size(), 6u);
}

TEST_F(LightingInputsTest, LightsLeftOutOfTheSums) {
    const struct {
        const char *name;
        unsigned int flags;
        bool excluded;
        int reaches;
        double diffuse, specular, phong;
    } cases[] = {
        {"no diffuse", LWLFL_NO_DIFFUSE, false, 1, 1.0, 1.5, 1.5},
        {"no specular", LWLFL_NO_SPECULAR, false, 1, 1.5, 1.0, 1.0},
        {"excluded from the object", 0, true, 1, 1.0, 1.0, 1.0},
        {"does not reach the spot", 0, false, 0, 1.0, 1.0, 1.0},
        {"other flags", LWLFL_LIMITED_RANGE | LWLFL_LENS_FLARE, false, 1, 1.5, 1.5, 1.5},
    };
    for (const auto &c : cases) {
        fake.items[dim].flags = c.flags;
        fake.excluded.clear();
        if (c.excluded)
            fake.excluded.insert({object, dim});
        FakeIlluminate::answers[dim].result = c.reaches;
        EXPECT_DOUBLE_EQ(eval(24), c.diffuse) << c.name;
        EXPECT_DOUBLE_EQ(eval(25), c.specular) << c.name;
        EXPECT_DOUBLE_EQ(eval(26), c.phong) << c.name;
    }
}

TEST_F(LightingInputsTest, ExclusionsNeedTheObjectInfoAndASceneObject) {
    fake.excluded.insert({object, dim});
    fake.excluded.insert({stranger, dim});
    fake.install(true, true, false);
    EXPECT_DOUBLE_EQ(eval(24), 1.5) << "no object info: nothing is excluded";
    fake.install();
    mp.objID = stranger;
    EXPECT_DOUBLE_EQ(eval(24), 1.5) << "not an object of the scene";
}

TEST_F(LightingInputsTest, SumsAreNotClampedAndIgnoreLightsBehind) {
    FakeIlluminate::answers[dim] = {{0, 1, 0}, {4, 4, 4}}; // from below
    FakeIlluminate::answers[bright].color = {3, 3, 3};
    EXPECT_DOUBLE_EQ(eval(24), 3.0);
    EXPECT_DOUBLE_EQ(eval(25), 3.0);
    EXPECT_DOUBLE_EQ(eval(26), 3.0);
}

TEST_F(LightingInputsTest, SumsWithoutServicesOrIlluminateGiveZero) {
    const struct {
        const char *name;
        bool itemInfo, lightInfo, illuminate;
    } cases[] = {
        {"no item info", false, true, true},
        {"no light info", true, false, true},
        {"no illuminate", true, true, false},
    };
    for (const auto &c : cases) {
        fake.install(c.itemInfo, c.lightInfo, true);
        mp.illuminate = c.illuminate ? &FakeIlluminate::illuminate : nullptr;
        for (int input : {24, 25, 26})
            EXPECT_EQ(eval(input), 0.0) << c.name << " " << input;
    }
}

TEST_F(LightingInputsTest, AmbientFromIlluminateOrTheScenesAmbientColour) {
    // The host answers for radiosity with a colour of its own.
    FakeIlluminate::answers[LWITEM_RADIOSITY] = {{0, 0, 0}, {0.2, 0.4, 0.6}};
    EXPECT_DOUBLE_EQ(eval(23), 0.4);
    EXPECT_EQ(FakeIlluminate::asked.back(), LWITEM_RADIOSITY);
    EXPECT_EQ(FakeIlluminate::lastDirectionArgument, Vector3(0, 1, 0)); // the unit normal
    EXPECT_TRUE(fake.ambientTimes.empty());

    const double meanAmbient = (0.3 + 0.6 + 0.9) * 0.3333333333333333;
    FakeIlluminate::answers[LWITEM_RADIOSITY].result = 0;
    EXPECT_DOUBLE_EQ(eval(23), meanAmbient) << "illuminate gives nothing";

    FakeIlluminate::answers[LWITEM_RADIOSITY].result = 1;
    fake.excluded.insert({object, LWITEM_RADIOSITY});
    FakeIlluminate::asked.clear();
    EXPECT_DOUBLE_EQ(eval(23), meanAmbient) << "object excludes radiosity";
    EXPECT_TRUE(FakeIlluminate::asked.empty());

    fake.excluded.clear();
    mp.illuminate = nullptr;
    EXPECT_DOUBLE_EQ(eval(23), meanAmbient) << "no illuminate";
    fake.install(true, true, false);
    mp.illuminate = &FakeIlluminate::illuminate;
    EXPECT_DOUBLE_EQ(eval(23), meanAmbient) << "no object info";

    // Always the context's time; time 0 without a context.
    EXPECT_EQ(fake.ambientTimes, std::vector<double>(4, 1.5));
    desc.itemID = LWITEM_NULL;
    evaluateGradientInput(&desc, 23, &mp, nullptr);
    EXPECT_EQ(fake.ambientTimes.back(), 0.0);
}

TEST_F(LightingInputsTest, AmbientOutsideTheSceneOrWithoutLightInfoGivesZero) {
    mp.objID = stranger;
    EXPECT_EQ(eval(23), 0.0);
    mp.objID = object;
    fake.install(true, false, true);
    mp.illuminate = nullptr;
    EXPECT_EQ(eval(23), 0.0);
    fake.install(false, true, true); // no item info: no object is in the scene
    EXPECT_EQ(eval(23), 0.0);
}

} // namespace
