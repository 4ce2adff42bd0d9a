// The stand-in host's item info and light info over a small scene.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/services.h"
#include "hostsim/services/host.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The output starts at -9 in each component, a value none of these tests expect from a real
// answer. If the host writes nothing for a code or an item, {-9, -9, -9} comes back, which is how
// the tests tell "left alone" from "set to zero".
hostsim::Vec3 param(const LWItemInfo &info, LWItemID item, int code, double time) {
    double out[3] = {-9, -9, -9};
    info.param(item, code, time, out);
    return {out[0], out[1], out[2]};
}

// Compares with a tolerance of 1e-12, not for equality, because turns by 90 degrees go through
// sines and cosines and leave tiny remainders where a zero is expected.
void expectNear(const hostsim::Vec3 &a, const hostsim::Vec3 &b, const char *what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[static_cast<size_t>(i)], b[static_cast<size_t>(i)], 1e-12)
            << what << " " << i;
}

// A scene of two objects, two lights and a camera, with both bones on the box and none on the
// ball, so that lists can be checked with and without entries. The host must be declared before
// the scene reference, which is bound to it during construction. The item pointers are borrowed:
// the scene owns the items.
struct ItemInfoTest : ::testing::Test {
    hostsim::Host host;
    hostsim::Scene &scene = host.scene();
    const LWItemInfo *info = nullptr;
    const LWLightInfo *lights = nullptr;
    hostsim::Object *box = nullptr, *ball = nullptr;
    hostsim::Bone *hip = nullptr, *knee = nullptr;
    hostsim::Light *sun = nullptr, *lamp = nullptr;
    hostsim::Camera *camera = nullptr;

    void SetUp() override {
        // The look-up is a static call that takes no host, yet its tables answer for this
        // fixture's scene, so the host member has to exist by then.
        info = static_cast<const LWItemInfo *>(
            hostsim::Host::globalService(LWITEMINFO_GLOBAL, GFUSE_TRANSIENT));
        lights = static_cast<const LWLightInfo *>(
            hostsim::Host::globalService(LWLIGHTINFO_GLOBAL, GFUSE_TRANSIENT));
        ASSERT_NE(info, nullptr);
        ASSERT_NE(lights, nullptr);
        box = &scene.addObject("box");
        ball = &scene.addObject("ball");
        // The object's vector owns the bones through unique pointers. The raw pointers taken below
        // therefore stay valid even if the vector grows and moves its elements.
        box->bones.push_back(std::make_unique<hostsim::Bone>());
        box->bones.push_back(std::make_unique<hostsim::Bone>());
        hip = box->bones[0].get();
        knee = box->bones[1].get();
        hip->name = "hip";
        knee->name = "knee";
        sun = &scene.addLight("sun", LWLIGHT_DISTANT);
        lamp = &scene.addLight("lamp", LWLIGHT_POINT);
        camera = &scene.addCamera("eye");
    }
};

TEST_F(ItemInfoTest, ListsEachKindInOrderAndBonesUnderTheirObject) {
    EXPECT_EQ(info->first(LWI_OBJECT, LWITEM_NULL), box->id());
    EXPECT_EQ(info->next(box->id()), ball->id());
    // The walk ends at the last item of its kind; it does not run on into the lights.
    EXPECT_EQ(info->next(ball->id()), LWITEM_NULL);
    EXPECT_EQ(info->first(LWI_LIGHT, LWITEM_NULL), sun->id());
    EXPECT_EQ(info->next(sun->id()), lamp->id());
    EXPECT_EQ(info->next(lamp->id()), LWITEM_NULL);
    EXPECT_EQ(info->first(LWI_CAMERA, LWITEM_NULL), camera->id());
    EXPECT_EQ(info->next(camera->id()), LWITEM_NULL);

    // For bones the second argument names the object to list. An object without bones, no object
    // at all and an item that is not an object each give an empty list.
    EXPECT_EQ(info->first(LWI_BONE, box->id()), hip->id());
    EXPECT_EQ(info->next(hip->id()), knee->id());
    EXPECT_EQ(info->next(knee->id()), LWITEM_NULL);
    EXPECT_EQ(info->first(LWI_BONE, ball->id()), LWITEM_NULL);
    EXPECT_EQ(info->first(LWI_BONE, LWITEM_NULL), LWITEM_NULL);
    EXPECT_EQ(info->first(LWI_BONE, sun->id()), LWITEM_NULL);

    // The same two bones are reached as children. Both hang directly from the box, so the knee is
    // the hip's sibling here and its parent is the box.
    EXPECT_EQ(info->firstChild(box->id()), hip->id());
    EXPECT_EQ(info->nextChild(box->id(), hip->id()), knee->id());
    EXPECT_EQ(info->nextChild(box->id(), knee->id()), LWITEM_NULL);
    EXPECT_EQ(info->firstChild(ball->id()), LWITEM_NULL);
    EXPECT_EQ(info->parent(knee->id()), box->id());
    EXPECT_EQ(info->parent(box->id()), LWITEM_NULL);
}

TEST_F(ItemInfoTest, TypesAndNames) {
    const struct {
        LWItemID item;
        LWItemType type;
        const char *name;
    } cases[] = {{box->id(), LWI_OBJECT, "box"},
                 {knee->id(), LWI_BONE, "knee"},
                 {lamp->id(), LWI_LIGHT, "lamp"},
                 {camera->id(), LWI_CAMERA, "eye"}};
    for (const auto &c : cases) {
        EXPECT_EQ(info->type(c.item), c.type) << c.name;
        EXPECT_STREQ(info->name(c.item), c.name);
    }
    // The address of a local variable serves as an identifier that no scene item has. The host
    // must find it unknown and answer null.
    int unrelated = 0;
    EXPECT_EQ(info->name(reinterpret_cast<LWItemID>(&unrelated)), nullptr);
    EXPECT_EQ(info->next(reinterpret_cast<LWItemID>(&unrelated)), LWITEM_NULL);
}

TEST_F(ItemInfoTest, MotionParametersAtATime) {
    // At time 2 the position is {1 + 2 * 0.5, 2, 3 - 2 * 1} = {2, 2, 1}. The rotation is set in
    // degrees but reported in radians, so 90 comes back as kPi / 2. The lamp has no parent, which
    // is why each world value equals its local one.
    lamp->motion.position = {1, 2, 3};
    lamp->motion.velocity = {0.5, 0, -1};
    lamp->motion.rotation = {90, 0, 0}; // heading: +Z turns towards +X
    lamp->motion.scale = {2, 3, 4};
    const LWItemID id = lamp->id();
    const struct {
        int code;
        hostsim::Vec3 expected;
    } cases[] = {
        {LWIP_POSITION, {2, 2, 1}}, {LWIP_W_POSITION, {2, 2, 1}}, {LWIP_RIGHT, {0, 0, -1}},
        {LWIP_W_RIGHT, {0, 0, -1}}, {LWIP_UP, {0, 1, 0}},         {LWIP_W_UP, {0, 1, 0}},
        {LWIP_FORWARD, {1, 0, 0}},  {LWIP_W_FORWARD, {1, 0, 0}},  {LWIP_ROTATION, {kPi / 2, 0, 0}},
        {LWIP_SCALING, {2, 3, 4}},  {LWIP_PIVOT, {0, 0, 0}},      {LWIP_PIVOT_ROT, {0, 0, 0}},
    };
    for (const auto &c : cases)
        expectNear(param(*info, id, c.code, 2.0), c.expected, "code");
    // The axes are the rotation's columns.
    const hostsim::Mat3 r = lamp->motion.rotationMatrix();
    // The matrix is stored row by row, so elements 1, 4 and 7 form the second column, the image of
    // the +Y axis.
    expectNear(param(*info, id, LWIP_UP, 0.0), {r[1], r[4], r[7]}, "up column");
    // Unknown codes and items leave the output alone.
    expectNear(param(*info, id, 0, 0.0), {-9, -9, -9}, "code 0");
    expectNear(param(*info, id, 13, 0.0), {-9, -9, -9}, "code 13");
    int unrelated = 0;
    expectNear(param(*info, reinterpret_cast<LWItemID>(&unrelated), 1, 0.0), {-9, -9, -9}, "item");
}

TEST_F(ItemInfoTest, BonesWorldValuesFollowTheirObject) {
    // At time 1 the box stands at {10, 1, 0}. Its heading of 90 degrees turns the hip's offset {0,
    // 0, 2} into {2, 0, 0}, and the sum is {12, 1, 0}. The local values ignore the box altogether.
    box->motion.position = {10, 0, 0};
    box->motion.rotation = {90, 0, 0};
    box->motion.velocity = {0, 1, 0};
    hip->motion.position = {0, 0, 2}; // along the object's +Z, which is world +X
    hip->motion.rotation = {0, 0, 0};
    expectNear(param(*info, hip->id(), LWIP_POSITION, 1.0), {0, 0, 2}, "local position");
    expectNear(param(*info, hip->id(), LWIP_W_POSITION, 1.0), {12, 1, 0}, "world position");
    expectNear(param(*info, hip->id(), LWIP_FORWARD, 1.0), {0, 0, 1}, "local forward");
    expectNear(param(*info, hip->id(), LWIP_W_FORWARD, 1.0), {1, 0, 0}, "world forward");
}

TEST_F(ItemInfoTest, LightInfo) {
    // Both colours come back already multiplied by their intensity: 0.5 * {0.2, 0.4, 0.8} = {0.1,
    // 0.2, 0.4} for the ambient light and 2 * {1, 0.5, 0.25} = {2, 1, 0.5} for the lamp.
    scene.ambientColor = {0.2, 0.4, 0.8};
    scene.ambientIntensity = 0.5;
    lamp->color = {1, 0.5, 0.25};
    lamp->intensity = 2.0;
    lamp->flags = LWLFL_NO_SPECULAR | LWLFL_NO_DIFFUSE;

    double color[3] = {0, 0, 0};
    lights->ambient(3.0, color);
    expectNear({color[0], color[1], color[2]}, {0.1, 0.2, 0.4}, "ambient");
    lights->color(lamp->id(), 0.0, color);
    expectNear({color[0], color[1], color[2]}, {2, 1, 0.5}, "colour");
    EXPECT_EQ(lights->type(sun->id()), LWLIGHT_DISTANT);
    EXPECT_EQ(lights->type(lamp->id()), LWLIGHT_POINT);
    EXPECT_EQ(lights->flags(lamp->id()), unsigned(LWLFL_NO_SPECULAR | LWLFL_NO_DIFFUSE));
    EXPECT_EQ(lights->flags(sun->id()), 0u);
    // No range was set on the lamp, and its reach is then reported as unlimited, not as zero.
    EXPECT_EQ(lights->range(lamp->id(), 0.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ(lights->type(box->id()), -1); // not a light
}

} // namespace
