// The textured parameter, the surface bounding box and the gradient inputs
// against the stand-in host's own services and scene.
#include <gtest/gtest.h>

#include <string>

#include "gradient/registry.h"
#include "hostsim/scene/param_world.h"
#include "hostsim/scene/texture_building.h"
#include "hostsim/services/host.h"
#include "paramlib/textured_param.h"
#include "tests/support/paramlib_state.h"

using hostsim::Host;
using ondle::TexturedParam;

namespace {

// Builds quad meshes, objects and surfaces in a simulated host, creates textured parameters there,
// and reads the host's own records to see what arrived. A parameter's vparam leads to its record,
// and from there to its channel, group, context and texture. Adding or sizing a texture layer
// makes the host send events back to the parameter, so those tests cover the round trip. The
// texture context is kept in a registry outside the fixture, which is why state is reset before
// each test and the context cleared after it.
hostsim::Polygon quad(int a, int b, int c, int d, const std::string &surface) {
    hostsim::Polygon p;
    p.vertices = {a, b, c, d};
    p.surface = surface;
    return p;
}

// A mesh of two quads: one tagged `surface` spanning `lo` to `hi` in x and
// y at z = z0, and one tagged `otherTag` far away.
hostsim::Mesh twoQuads(float lo, float hi, float z0, const std::string &surface,
                       const std::string &otherTag) {
    hostsim::Mesh m;
    // The first four points form the near quad and the last four the far one. A bounding box that
    // wrongly took in the far quad would reach 91 in x and y and 90 in z.
    m.basePositions = {{lo, lo, z0}, {hi, lo, z0}, {hi, hi, z0}, {lo, hi, z0},
                       {90, 90, 90}, {91, 90, 90}, {91, 91, 90}, {90, 91, 90}};
    m.polygons = {quad(0, 1, 2, 3, surface), quad(4, 5, 6, 7, otherTag)};
    return m;
}

// The host is declared before the scene reference, which is bound to it. The destructor body runs
// before the host is destroyed, so the registry does not keep a context belonging to a host that
// is gone.
struct TexturedParamHostTest : ::testing::Test {
    Host host;
    hostsim::Scene &scene = host.scene();
    TexturedParamHostTest() { resetParamLibState(); }
    ~TexturedParamHostTest() override {
        ondle::gradientInputRegistry.textureContext.store(nullptr);
    }
    // Needs a parameter that is alive and that the host managed to create. The reference points
    // into the host's own record, so it must not be used after the parameter is destroyed.
    hostsim::VParam &record(const TexturedParam &p) {
        hostsim::VParam *v = hostsim::findVParam(scene, p.vparam);
        EXPECT_NE(v, nullptr);
        return *v;
    }
};

} // namespace

TEST_F(TexturedParamHostTest, ParameterIsSetUpWithItsChannelContextAndEvents) {
    hostsim::Surface &skin = scene.addSurface("Skin", "body");
    const LWChanGroupID group = ondle::createPluginChannelGroup("Ondle_NormalMap", skin.id());
    auto *groupRecord = scene.params->find<hostsim::ChannelGroup>(group);
    ASSERT_NE(groupRecord, nullptr);
    EXPECT_EQ(groupRecord->name, "Ondle_NormalMap");
    ASSERT_NE(groupRecord->parent, nullptr);
    // The host's group ids are the addresses of its records, so the parent pointer is cast to an
    // id before the two are compared.
    EXPECT_EQ(reinterpret_cast<LWChanGroupID>(groupRecord->parent), skin.channelGroup);

    TexturedParam param("normal_map", LWVP_PERCENT, LWVPDT_COLOR, group, "Ondle_NormalMap",
                        skin.id());
    hostsim::VParam &v = record(param);
    EXPECT_EQ(v.paramType, LWVP_PERCENT);
    EXPECT_EQ(v.textureType, LWVPDT_COLOR);
    // This parameter type keeps the plain channel name and uses the given group directly, unlike
    // type 81 in the next test.
    EXPECT_EQ(v.channelName, "normal_map");
    EXPECT_EQ(v.pluginName, "Ondle_NormalMap");
    EXPECT_EQ(reinterpret_cast<LWChanGroupID>(v.group), group);
    EXPECT_EQ(v.userData, &param);
    EXPECT_EQ(v.value, (std::array<double, 3>{0, 0, 0}));

    // The host holds the 36 inputs in the order added, after its own.
    ASSERT_NE(v.context, nullptr);
    EXPECT_EQ(reinterpret_cast<LWTxtrContextID>(v.context),
              ondle::gradientInputRegistry.textureContext.load());
    ASSERT_EQ(v.context->inputs.size(), 36u);
    hostsim::Texture *texture = hostsim::paramTexture(scene, param.vparam);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(hostsim::gradientInputIndex(*texture, "Bump"), hostsim::kHostGradientInputCount);
    // Look-up by name counts the host's own inputs first, while the context lists only the added
    // ones. With 36 added, the first has offset 0 and the last offset 35.
    EXPECT_EQ(hostsim::gradientInputIndex(*texture, "Half Occlusion (Very High)"),
              hostsim::kHostGradientInputCount + 35);
}

// Type 81 makes a group of its own, named like its channel, and places it under the given group.
// The name ends in the object's address, so only the prefix is compared.
TEST_F(TexturedParamHostTest, OwnGroupParameterMovesNewLayersIntoTheGivenGroup) {
    const LWChanGroupID given = ondle::createPluginChannelGroup("Ondle_NormalMap", nullptr);
    TexturedParam param("tint", 81, LWVPDT_COLOR, given, "Ondle_NormalMap", nullptr);
    hostsim::VParam &v = record(param);
    ASSERT_NE(v.group, nullptr);
    EXPECT_EQ(v.group->name, v.channelName);
    EXPECT_EQ(reinterpret_cast<LWChanGroupID>(v.group->parent), given);
    EXPECT_EQ(v.channelName.rfind("tint_", 0), 0u);

    // The host starts the texture in the parameter's own group; the
    // layer-added event moves it to the group the parameter was given.
    hostsim::Texture *texture = hostsim::paramTexture(scene, param.vparam);
    ASSERT_NE(texture, nullptr);
    // Adding the layer is what sends the event, so the texture's group is read only after this
    // step.
    ASSERT_NE(hostsim::addConstantLayer(scene, *texture, {1, 0, 0}), nullptr);
    EXPECT_EQ(reinterpret_cast<LWChanGroupID>(texture->envGroup), given);
}

// The registry is checked as well as the record, because a context made needlessly would be shared
// with later parameters even if this one did not use it.
TEST_F(TexturedParamHostTest, NoTextureParameterRegistersNothing) {
    TexturedParam param("plain", LWVP_FLOAT, LWVPDT_NOTXTR, nullptr, "p", nullptr);
    EXPECT_EQ(record(param).context, nullptr);
    EXPECT_EQ(ondle::gradientInputRegistry.textureContext.load(), nullptr);
    EXPECT_EQ(host.requestCount(LWTEXTUREFUNCS_GLOBAL), 1); // the parameter services only
}

TEST_F(TexturedParamHostTest, DestructionRemovesTheHostParameter) {
    // The id is copied out of the inner scope so that the host can still be asked about it once
    // the parameter is gone.
    LWVParmID vparam = nullptr;
    {
        TexturedParam param("a", LWVP_FLOAT, LWVPDT_NOTXTR, nullptr, "p", nullptr);
        vparam = param.vparam;
        ASSERT_NE(hostsim::findVParam(scene, vparam), nullptr);
    }
    EXPECT_EQ(hostsim::findVParam(scene, vparam), nullptr);
}

TEST_F(TexturedParamHostTest, BoundingBoxCoversTheSurfaceInEveryLayerOfItsObjectOnly) {
    hostsim::Object &body = scene.addObject("body");
    body.layers = {twoQuads(0, 1, 0, "Skin", "skin"), twoQuads(-2, -1, 3, "Skin", "Cloth")};
    hostsim::Surface &skin = scene.addSurface("Skin", "body");
    scene.addSurface("skin", "body");
    scene.addSurface("Cloth", "body");
    // Another object's "Skin" is another surface.
    hostsim::Object &other = scene.addObject("other");
    // If surfaces were matched by name across objects, this mesh would stretch x and y to 30 and z
    // to 40.
    other.layers = {twoQuads(20, 30, 40, "Skin", "Skin")};
    scene.addSurface("Skin", "other");

    double box[6] = {};
    EXPECT_TRUE(ondle::surfaceBoundingBox(skin.id(), box));
    // The first layer spans 0 to 1 at z 0 and the second -2 to -1 at z 3, which join to -2 to 1 in
    // x and y and 0 to 3 in z.
    const double expected[6] = {-2, 1, -2, 1, 0, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(box[i], expected[i]) << i;

    // The host sizes a new layer to the same box through the size event.
    TexturedParam param("normal_map", LWVP_PERCENT, LWVPDT_COLOR, nullptr, "p", skin.id());
    hostsim::TextureLayer *layer = hostsim::addConstantLayer(scene, param.vparam, {1, 1, 1});
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(hostsim::autoSizeLayer(scene, *layer));
    // Position is the middle of the box and size its extent: in x, (-2 + 1) / 2 is -0.5 and 1 -
    // (-2) is 3; in z, (0 + 3) / 2 is 1.5 and 3 - 0 is 3.
    EXPECT_EQ(layer->position, (hostsim::Vec3{-0.5, -0.5, 1.5}));
    EXPECT_EQ(layer->size, (hostsim::Vec3{3, 3, 3}));
}
