// The shader instance as a host sees it: defaults, copy, the render-time
// notifications and the flags, through the built module.
#include "tests/e2e/shader_fixture.h"

using namespace shadertest;

using ShaderInstance = ShaderHost;

TEST_F(ShaderInstance, NewInstanceHasItsDefaults) {
    addStrip(1);
    hostsim::Surface &surface = addSurface();
    auto slot = addShaderTo(surface);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->description(), "Ondle's Normal-Map Shader version 0.28");
    EXPECT_EQ(modeOf(*slot), 1);
    LWVParmID param = paramOf(*slot);
    ASSERT_TRUE(param);
    EXPECT_DOUBLE_EQ(valueAt(param, 0.0), 1.0);
    EXPECT_EQ(vparm().getState(param), 0); // no envelope, no texture

    // The parameter is "normal_map" in a group of the module's own under the
    // surface's group.
    hostsim::VParam *record = hostsim::findVParam(scene(), param);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->channelName, "normal_map");
    EXPECT_EQ(record->pluginName, "Ondle_NormalMap");
    EXPECT_EQ(record->paramType, LWVP_PERCENT);
    EXPECT_EQ(record->textureType, LWVPDT_COLOR);
    ASSERT_TRUE(record->group);
    const auto *channels =
        static_cast<const LWChannelInfo *>(hostsim::Host::globalService(LWCHANNELINFO_GLOBAL, 0));
    const auto group = reinterpret_cast<LWChanGroupID>(record->group);
    EXPECT_STREQ(channels->groupName(group), "Ondle_NormalMap");
    EXPECT_EQ(channels->groupParent(group), surface.channelGroup);
}

TEST_F(ShaderInstance, FlagsAreTheSameInBothModes) {
    addStrip(1);
    auto slot = addShaderTo(addSurface());
    for (int mode : {0, 1}) {
        setMode(*slot, mode);
        EXPECT_EQ(slot->flags(), 1027u) << "mode " << mode;
    }
}

TEST_F(ShaderInstance, CreateFailsWithoutVariantParameters) {
    addStrip(1);
    host.withhold(LWVPARMFUNCS_GLOBAL);
    std::string error = "untouched";
    EXPECT_FALSE(hostsim::addShader(addSurface(), handler, &error));
    EXPECT_EQ(error, ""); // a refused instance carries no error text
    EXPECT_TRUE(addSurface().shaders.empty());
}

TEST_F(ShaderInstance, CopyTakesModeAndParameterContentsButKeepsItsOwnParameter) {
    addStrip(1);
    hostsim::Surface &a = addSurface("strip", "A");
    hostsim::Surface &b = addSurface("strip", "B");
    auto from = addShaderTo(a);
    auto to = addShaderTo(b);
    setMode(*from, 0);
    setPercent(*from, 40.0);
    attachConstantMap(*from, {0.5, 0.5, 1.0});
    const LWVParmID toParam = paramOf(*to);
    const LWVParmID fromParam = paramOf(*from);
    ASSERT_NE(toParam, fromParam);

    EXPECT_EQ(to->copyFrom(*from), nullptr);
    EXPECT_EQ(paramOf(*to), toParam); // its own TexturedParam still
    EXPECT_EQ(modeOf(*to), 0);
    EXPECT_DOUBLE_EQ(valueAt(toParam, 0.0), 0.4);
    EXPECT_TRUE(vparm().getState(toParam) & LWVPSF_TEX);
    EXPECT_NE(vparm().getTex(toParam), vparm().getTex(fromParam)); // a copy, not a share

    // The source is unchanged, and the copy's parameter still belongs to the
    // copy's surface: the copy's bounding box event answers for B's polygons.
    EXPECT_EQ(modeOf(*from), 0);
    hostsim::VParam *record = hostsim::findVParam(scene(), toParam);
    ASSERT_TRUE(record && record->eventFunc);
    double box[6] = {};
    record->eventFunc(toParam, record->userData, LWVPEC_SIZE, box);
    EXPECT_DOUBLE_EQ(box[0], -0.5); // B has no polygons: the unit box
}

TEST_F(ShaderInstance, NewTimeOfOneInstanceSetsTheTimeOfAll) {
    hostsim::Object &strip = addStrip(1);
    hostsim::Surface &surface = addSurface();
    hostsim::Surface &other = addSurface("strip", "Other");
    auto reader = addShaderTo(surface);
    auto writer = addShaderTo(other);
    attachConstantMap(*reader, {0.5, 0.5, 1.0}); // the map normal is +z
    // The percentage equals the time: 0 at 0 s, 1 at 1 s.
    ASSERT_TRUE(hostsim::setParamEnvelopeKeys(scene(), paramOf(*reader), 0, {{0, 0}, {1, 1}}));

    hostsim::SpotBuilder spots(strip, &surface);
    for (double time : {0.25, 0.75}) {
        SCOPED_TRACE(time);
        ASSERT_EQ(writer->newTime(int(time * 30), time), nullptr);
        LWShaderAccess a = spots.build({0, {0.25, 0.25, 0.25, 0.25}});
        a.wNorm[0] = a.wNorm0[0] = 1.0; // incoming normals +x, unperturbed
        a.wNorm[1] = a.wNorm0[1] = 0.0;
        a.wNorm[2] = a.wNorm0[2] = 0.0;
        reader->evaluate(a);
        // wNorm0 = (1 - p) (1, 0, 0) + p (0, 0, 1), not normalised.
        EXPECT_NEAR(a.wNorm0[0], 1.0 - time, 1e-9);
        EXPECT_NEAR(a.wNorm0[2], time, 1e-9);
    }
}

TEST_F(ShaderInstance, NewTimeIsForwardedToTheTexture) {
    addStrip(1);
    auto slot = addShaderTo(addSurface());
    attachConstantMap(*slot, {0.5, 0.5, 1.0});
    hostsim::Texture *texture = hostsim::paramTexture(scene(), paramOf(*slot));
    ASSERT_TRUE(texture);
    EXPECT_EQ(hostsim::initShaders(scene(), 0), "");
    EXPECT_EQ(hostsim::newTimeShaders(scene(), 12, 0.5), "");
    EXPECT_DOUBLE_EQ(texture->time, 0.5);
    EXPECT_EQ(texture->frame, 12);
    hostsim::cleanupShaders(scene());
}
