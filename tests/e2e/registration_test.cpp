// The extra gradient inputs as the host sees them through the built module:
// registered when the first instance is created, once, and withdrawn when the
// module is unloaded.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/handler.h"
#include "hostsim/cli/module_loader.h"
#include "hostsim/services/host.h"
#include "tests/e2e/shader_fixture.h"
#include "tests/support/fake_param_services.h"
#include "tests/support/fake_scene_services.h"

using hostsim::Host;
using hostsim::LoadedModule;

namespace {

const LWSurfaceID kSurface = fakeHandle<LWSurfaceID>(0x61);

// The tables are linked by pointers into this same object, so a copy would still point at the
// original's tables. The object has to stay in place for as long as the module or a test uses
// them.
struct Handler {
    LWInstanceFuncs inst{};
    LWItemFuncs item{};
    LWRenderFuncs rend{};
    LWShaderHandler handler{};
    Handler() {
        handler.inst = &inst;
        handler.item = &item;
        handler.rend = &rend;
    }
};

// Members are destroyed in reverse order: the module is unloaded while the host and both fakes
// still exist, so its shutdown can still reach the services. Keep the module declared after them.
struct ModuleWithFakes {
    Host host;
    FakeParamServices fake;
    FakeSceneServices scene;
    std::unique_ptr<LoadedModule> module;
    Handler h;

    ModuleWithFakes() {
        fake.offerTo(host);
        scene.offerTo(host);
        // Keyed by the same handle that create() passes as the surface, so the instance's surface
        // has an entry in the fake scene.
        scene.surfaces[kSurface] = {"Skin", fakeHandle<LWChanGroupID>(0x62)};
        module = std::make_unique<LoadedModule>(ONDLE_MODULE_PATH);
        EXPECT_EQ(module->activate(LWSHADER_HCLASS, "Ondle_NormalMap", LWSHADER_VERSION,
                                   Host::global(), &h.handler),
                  0);
    }
    // Goes through the function table that activation filled in. The caller owns the instance and
    // hands it back to h.inst.destroy while the module is still loaded.
    LWInstance create() {
        LWError error = nullptr;
        LWInstance inst = h.inst.create(h.inst.priv, kSurface, &error);
        EXPECT_NE(inst, nullptr);
        EXPECT_EQ(error, nullptr);
        return inst;
    }
};

} // namespace

TEST(GradientRegistration, FirstInstanceAddsTheThirtySixInputsInTableOrder) {
    ModuleWithFakes m;
    EXPECT_TRUE(m.fake.addedParams.empty()); // nothing before the first instance

    LWInstance first = m.create();
    ASSERT_EQ(m.fake.contextFuncs.size(), 1u);
    // Stops the test here on a wrong count, since the lookups below index up to 35.
    ASSERT_EQ(m.fake.addedParams.size(), 36u);
    const std::vector<std::string> someNames = {"Bump", "Slope", "Weight Map", "Gradient Phong",
                                                "Half Occlusion (Very High)"};
    // Positions count from 1, hence the subtraction below: "Bump" is 1 and sits at index 0, the
    // last input is 36 and sits at index 35.
    const int someNumbers[] = {1, 2, 10, 26, 36};
    for (size_t i = 0; i < someNames.size(); ++i)
        EXPECT_EQ(m.fake.addedParams[static_cast<size_t>(someNumbers[i] - 1)].name, someNames[i]);
    const LWTxtrContextID context = m.fake.addedParams[0].context;
    for (const auto &added : m.fake.addedParams) {
        EXPECT_EQ(added.context, context);
        EXPECT_EQ(added.desc.itemID, nullptr);
        EXPECT_EQ(added.desc.itemName, nullptr);
    }
    // The parameter of the instance offers the registered inputs.
    ASSERT_EQ(m.fake.setups.size(), 1u);
    EXPECT_EQ(m.fake.setups[0].context, context);
    EXPECT_EQ(m.fake.setups[0].channelName, "normal_map");
    EXPECT_EQ(m.fake.setups[0].pluginName, "Ondle_NormalMap");

    // The host's callbacks are reachable through the registered record.
    const LWTxtrParamFuncs &funcs = m.fake.contextFuncs[0];
    EXPECT_NE(funcs.paramEvaluate, nullptr);
    EXPECT_NE(funcs.paramTime, nullptr);
    EXPECT_NE(funcs.paramCleanup, nullptr);

    // The counts are totals since the start, so a repeated registration would show as 2 contexts
    // and 72 inputs.
    LWInstance second = m.create();
    EXPECT_EQ(m.fake.count("tex.contextCreate"), 1);
    EXPECT_EQ(m.fake.count("tex.contextAddParam"), 36);
    ASSERT_EQ(m.fake.setups.size(), 2u);
    EXPECT_EQ(m.fake.setups[1].context, context);

    m.h.inst.destroy(second);
    m.h.inst.destroy(first);
    EXPECT_EQ(m.fake.destroyed.size(), 2u);
}

TEST(GradientRegistration, WithdrawnAtUnloadThroughTheTextureServicesFetchedAgain) {
    ModuleWithFakes m;
    // The registration belongs to the module and not to the instance: with its only instance gone,
    // no context has been destroyed yet.
    m.h.inst.destroy(m.create());
    const LWTxtrContextID context = m.fake.addedParams.at(0).context;
    EXPECT_TRUE(m.fake.destroyedContexts.empty());

    // Forgets the requests made while registering, so that the count below covers the unload
    // alone.
    m.host.clearRequests();
    // Unloads the module. The function pointers left in m.h must not be called after this.
    m.module.reset();
    EXPECT_EQ(m.host.requestCount(LWTEXTUREFUNCS_GLOBAL), 1);
    EXPECT_EQ(m.fake.destroyedContexts, std::vector<LWTxtrContextID>{context});
}

TEST(GradientRegistration, RetriedAtTheNextInstanceWhenTheTextureServicesWereMissing) {
    ModuleWithFakes m;
    // Withheld only after activation, so it is the creation of the instance that meets the missing
    // service. It must still succeed, and sets its parameter up with a null context.
    m.host.withhold(LWTEXTUREFUNCS_GLOBAL);
    LWInstance first = m.create();
    EXPECT_TRUE(m.fake.contextFuncs.empty());
    ASSERT_EQ(m.fake.setups.size(), 1u);
    EXPECT_EQ(m.fake.setups[0].context, nullptr);

    m.host.restore(LWTEXTUREFUNCS_GLOBAL);
    LWInstance second = m.create();
    // One context in total: the first attempt left nothing behind, and the second registered the
    // full set.
    EXPECT_EQ(m.fake.count("tex.contextCreate"), 1);
    EXPECT_EQ(m.fake.count("tex.contextAddParam"), 36);
    ASSERT_EQ(m.fake.setups.size(), 2u);
    EXPECT_NE(m.fake.setups[1].context, nullptr);

    m.h.inst.destroy(second);
    m.h.inst.destroy(first);
}

TEST(GradientRegistration, UnloadWithoutRegistrationAsksForNothing) {
    ModuleWithFakes m;
    // Drops whatever activation asked for. No instance was created, so there is no context to
    // withdraw at unload.
    m.host.clearRequests();
    m.module.reset();
    EXPECT_EQ(m.host.requestCount(LWTEXTUREFUNCS_GLOBAL), 0);
    EXPECT_TRUE(m.fake.destroyedContexts.empty());
}

namespace {

class GradientNumbering : public shadertest::ShaderHost {
protected:
    // The colour of the instance's texture at a spot, through a gradient layer
    // from black at 0 to white at 1 driven by one input.
    double layerValue(const char *surfaceName, const char *input, const LWMicropol &spot) {
        // Each call uses a surface and shader instance of its own, so the layer of one call does
        // not add to the texture of another.
        hostsim::Surface &surface = addSurface("strip", surfaceName);
        auto slot = addShaderTo(surface);
        const LWVParmID param = paramOf(*slot);
        hostsim::Texture *texture = hostsim::paramTexture(scene(), param);
        EXPECT_NE(texture, nullptr);
        if (!texture || !hostsim::addGradientLayer(scene(), param, input,
                                                   {{0, {0, 0, 0, 1}}, {1, {1, 1, 1, 1}}}))
            return -1;
        // The shaders are prepared for the frame and time before the texture is evaluated, and
        // cleaned up only afterwards.
        EXPECT_EQ(hostsim::newTimeShaders(scene(), 0, 0.0), "");
        const auto &tf = *static_cast<const LWTextureFuncs *>(
            Host::globalService(LWTEXTUREFUNCS_GLOBAL, GFUSE_TRANSIENT));
        // Starts outside the gradient's range of 0 to 1, so an evaluation that writes nothing
        // cannot pass for a result.
        double rgb[3] = {-1, -1, -1};
        tf.evaluate(reinterpret_cast<LWTextureID>(texture), const_cast<LWMicropol *>(&spot), rgb);
        hostsim::cleanupShaders(scene());
        // The gradient is grey, so one channel is enough: an input of 0.25 between black at 0 and
        // white at 1 gives 0.25.
        return rgb[0];
    }
};

} // namespace

// An input number off by one would reach the evaluation as 0 or 37, which
// gives 1.0 (white) for both layers.
TEST_F(GradientNumbering, FirstAndLastInputsReachTheEvaluationByTheirNumbers) {
    addStrip(1);
    LWMicropol spot;
    std::memset(static_cast<void *>(&spot), 0, sizeof spot);
    spot.wNorm[2] = 1;
    spot.gNorm[2] = 1;
    // Strictly between the gradient's ends, so the expected value differs from black, from white
    // and from the -1 of a failure.
    spot.bumpHeight = 0.25;
    spot.rayCast = nullptr; // occlusion without ray casting is 0
    EXPECT_DOUBLE_EQ(layerValue("Bumpy", "Bump", spot), 0.25);
    EXPECT_DOUBLE_EQ(layerValue("Dark", "Half Occlusion (Very High)", spot), 0.0);
}
