// The per-time gradient context and the scene-membership test.
#include "gradient/context.h"

#include <gtest/gtest.h>

#include "gradient/gradient_callbacks.h"
#include "hostsim/services/host.h"
#include "tests/support/fake_items.h"

using namespace ondle;

namespace {

// Fills the result with -1 before the call, so (-1, -1, -1) coming back means lookupItemParam
// wrote nothing, which a zero start could not tell from a position at the origin.
Vector3 lookup(const GradientContext &context, LWItemID item, int code) {
    double out[3] = {-1, -1, -1};
    lookupItemParam(context.itemCache.get(), item, code, out);
    return Vector3::fromArray(out);
}

TEST(GradientContext, TimeCallbackWithoutDescriptionGivesNothing) {
    FakeItems fake;
    fake.addObject(1);
    fake.install();
    EXPECT_EQ(createGradientContext(nullptr, nullptr, 6, 1.0, 30), nullptr);
    EXPECT_EQ(fake.paramCalls.load(), 0); // no cache was made or filled
    LWTxtrParamDesc desc{};
    // The null data is what the failed creation above returned, so a caller may hand that result
    // straight back to the destroy callback.
    destroyGradientContext(&desc, 6, nullptr); // does nothing
}

// Both contexts are alive together, and the early one is read after the late one has been made, so
// a cache shared between times would show up as a wrong position.
TEST(GradientContext, ContextsAtTwoTimesHoldEachTimesPositions) {
    FakeItems fake;
    const LWItemID object = fake.addObject(1, {1, 0, 0});
    fake.items[object].velocity = {0, 2, 0};
    fake.install();
    LWTxtrParamDesc desc{};

    auto *early = static_cast<GradientContext *>(createGradientContext(nullptr, &desc, 6, 0.5, 15));
    auto *late = static_cast<GradientContext *>(createGradientContext(nullptr, &desc, 7, 2.0, 60));
    ASSERT_NE(early, nullptr);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(early->time, 0.5);
    EXPECT_EQ(early->frame, 15);
    EXPECT_EQ(late->time, 2.0);
    EXPECT_EQ(late->frame, 60);
    ASSERT_NE(early->itemCache, late->itemCache);
    // Position is start plus velocity times time: y is 2 * 0.5 = 1 at 0.5 s and 2 * 2.0 = 4 at 2
    // s, while x stays 1.
    EXPECT_EQ(lookup(*early, object, LWIP_W_POSITION), Vector3(1, 1, 0));
    EXPECT_EQ(lookup(*late, object, LWIP_W_POSITION), Vector3(1, 4, 0));

    // Releasing one leaves the other intact.
    destroyGradientContext(&desc, 6, early);
    EXPECT_EQ(lookup(*late, object, LWIP_W_POSITION), Vector3(1, 4, 0));
    destroyGradientContext(&desc, 7, late);
}

TEST(GradientContext, WithoutItemInfoTheContextKnowsNoItems) {
    FakeItems fake;
    const LWItemID object = fake.addObject(1, {1, 0, 0});
    fake.install(false, true, true);
    LWTxtrParamDesc desc{};
    auto *context = static_cast<GradientContext *>(createGradientContext(nullptr, &desc, 6, 1, 30));
    // A context is still created here; only its lookups come back empty, leaving the -1 values
    // that lookup() put in.
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(lookup(*context, object, LWIP_W_POSITION), Vector3(-1, -1, -1));
    destroyGradientContext(&desc, 6, context);
}

TEST(IsSceneObject, OnlyTheScenesObjects) {
    FakeItems fake;
    const LWItemID first = fake.addObject(1), second = fake.addObject(2);
    // The bone hangs on an object that is in the scene, yet must not count as an object itself.
    const LWItemID bone = fake.addBone(second, 3);
    const LWItemID light = fake.addLight(4, LWLIGHT_POINT), camera = fake.addCamera(5);
    fake.install();
    const struct {
        const char *name;
        LWItemID item;
        bool expected;
    } cases[] = {
        {"first object", first, true},
        {"last object", second, true},
        {"bone", bone, false},
        {"light", light, false},
        {"camera", camera, false},
        {"null", LWITEM_NULL, false},
        {"unknown", fakeHandle<LWItemID>(9), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isSceneObject(c.item), c.expected) << c.name;

    // The same handle was accepted in the table above, so the false result comes from the changed
    // services and not from the item.
    fake.install(false, true, true);
    EXPECT_FALSE(isSceneObject(first));
}

// The context over the stand-in host's own item info: a moving object seen
// at two times through the distance input.
TEST(GradientContext, OverTheStandInHostsItems) {
    hostsim::Host host;
    hostsim::Object &object = host.scene().addObject("box");
    object.motion.position = {0, 0, 3};
    object.motion.velocity = {4, 0, 0};
    host.scene().addLight("sun", LWLIGHT_DISTANT);
    const void *itemInfo = hostsim::Host::globalService(LWITEMINFO_GLOBAL, GFUSE_TRANSIENT);
    ASSERT_NE(itemInfo, nullptr);
    // FakeItems is not used here, so the test stores the host's item info in both service records
    // itself, before any context is created.
    hostServices.itemInfo.store(static_cast<const LWItemInfo *>(itemInfo));
    activationServices.itemInfo.store(static_cast<const LWItemInfo *>(itemInfo));

    LWTxtrParamDesc desc{};
    LWMicropol mp{};
    mp.objID = object.id();
    gParamData atZero = createGradientContext(nullptr, &desc, 6, 0.0, 0);
    gParamData atOne = createGradientContext(nullptr, &desc, 6, 1.0, 30);
    // At 0 s the object is at (0, 0, 3), a distance of 3 from the origin; at 1 s the velocity has
    // taken it to (4, 0, 3), and sqrt(16 + 9) = 5.
    EXPECT_DOUBLE_EQ(evaluateGradientInput(&desc, 6, &mp, atZero), 3.0);
    EXPECT_DOUBLE_EQ(evaluateGradientInput(&desc, 6, &mp, atOne), 5.0);
    // Reuses the context created for input 6 with input 7; the expected 4 equals the object's x
    // offset at 1 s.
    EXPECT_DOUBLE_EQ(evaluateGradientInput(&desc, 7, &mp, atOne), 4.0);
    destroyGradientContext(&desc, 6, atZero);
    destroyGradientContext(&desc, 6, atOne);
}

} // namespace
