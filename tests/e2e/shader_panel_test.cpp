// The options panel through the built module and the stand-in host's panel
// service: activation, what the panel describes, and its value callbacks.
#include "tests/e2e/shader_fixture.h"

using namespace shadertest;

using ShaderPanel = ShaderHost;

// Activates the module's panel interface on a shader instance, then works the resulting panel from
// two sides: through host helpers that read and move its controls, and through the raw get and set
// callbacks those controls depend on. The tests need a surface with a shader slot first, because
// the slot's instance goes in as `ui.inst` and comes back as the panel's instance. Panels live in
// a registry shared by the whole process, so the count of zero in this first test relies on the
// fixture clearing it before each test.
TEST_F(ShaderPanel, ActivationWithAnotherVersionTouchesNothing) {
    addStrip(1);
    auto slot = addShaderTo(addSurface());
    // Making the instance already asked the host for services, so the log is emptied to leave just
    // what activation requests.
    host.clearRequests();
    // The values on either side of 4, the version the tests below activate with success.
    for (int version : {3, 5}) {
        LWInterface ui, before;
        // A non-zero fill makes even a field set to null show up in the comparison.
        std::memset(&ui, 0xA5, sizeof ui);
        ui.inst = slot->instance;
        before = ui;
        EXPECT_EQ(module->activate(LWSHADER_ICLASS, "Ondle_NormalMap", version,
                                   hostsim::Host::global(), &ui),
                  1);
        EXPECT_EQ(std::memcmp(&ui, &before, sizeof ui), 0) << version;
    }
    EXPECT_TRUE(host.requests().empty());
    EXPECT_EQ(hostsim::panelRegistry().size(), 0u);
}

TEST_F(ShaderPanel, ActivationBuildsAViewPanelBoundToTheInstance) {
    addStrip(1);
    auto slot = addShaderTo(addSurface());
    LWInterface ui;
    // With this fill, the null `options` and `command` below prove that activation wrote them.
    std::memset(&ui, 0xA5, sizeof ui);
    ui.inst = slot->instance;
    ASSERT_EQ(module->activate(LWSHADER_ICLASS, "Ondle_NormalMap", 4, hostsim::Host::global(), &ui),
              0);
    EXPECT_EQ(ui.inst, slot->instance);
    EXPECT_EQ(ui.options, nullptr);
    EXPECT_EQ(ui.command, nullptr);
    hostsim::Panel *panel = hostsim::panelRegistry().find(ui.panel);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->type, LWXP_VIEW);
    EXPECT_EQ(panel->instance, slot->instance);
    EXPECT_EQ(panel->userData.at(0), slot->instance);
    EXPECT_EQ(panel->title(), "Ondle's Normal-Map Shader version 0.28 Options");
    EXPECT_EQ(panel->choices.at(kModeId),
              (std::vector<std::string>{"Create normal map", "Do normal mapping"}));
    ASSERT_TRUE(panel->datum(kNormalMapId));
    EXPECT_EQ(panel->datum(kNormalMapId)->name, "normal_map");
    EXPECT_EQ(panel->datum(kNormalMapId)->dataType, "percent-env");

    // The text joins labels and live values: the default mode 1 picks the second choice, and the
    // parameter's 1.0 reads as 100 %.
    EXPECT_EQ(hostsim::panelText(*panel), "Ondle's Normal-Map Shader version 0.28 Options\n"
                                          "  Mode: [iPopChoice] Do normal mapping\n"
                                          "    0: Create normal map\n"
                                          "    1: Do normal mapping\n"
                                          "  Normal Map: [percent-env] 100 %\n");
    // The layer is what adds "(texture)" to the control's text below; the percentage stays a
    // separate value.
    attachConstantMap(*slot, {0.5, 0.5, 1.0});
    hostsim::setPercent(*panel, kNormalMapId, 25);
    hostsim::setChoice(*panel, kModeId, "Create normal map");
    EXPECT_EQ(hostsim::controlValueText(*panel, kModeId), "Create normal map");
    EXPECT_EQ(hostsim::controlValueText(*panel, kNormalMapId), "25 % (texture)");
}

TEST_F(ShaderPanel, HostWithoutPanelServiceGetsNoPanelAndSuccess) {
    addStrip(1);
    auto slot = addShaderTo(addSurface());
    // Withheld after the instance exists, so that creation is unaffected and activation alone
    // meets the missing service.
    host.withhold(LWXPANELFUNCS_GLOBAL);
    LWInterface ui;
    std::memset(&ui, 0xA5, sizeof ui);
    ui.inst = slot->instance;
    EXPECT_EQ(module->activate(LWSHADER_ICLASS, "Ondle_NormalMap", 4, hostsim::Host::global(), &ui),
              0);
    EXPECT_EQ(ui.panel, nullptr);
    EXPECT_EQ(ui.options, nullptr);
    EXPECT_EQ(ui.command, nullptr);
}

TEST_F(ShaderPanel, ValueCallbacksAnswerForModeAndParameterOnly) {
    hostsim::Object &strip = addStrip(1);
    hostsim::Surface &surface = addSurface();
    auto slot = addShaderTo(surface);
    hostsim::Panel &panel = panelOf(*slot);
    void *inst = panel.instance;

    // 0x8001: the mode itself, written through setValue.
    int zero = 0;
    EXPECT_EQ(panel.set(inst, kModeId, &zero), LWXPRC_DFLT);
    const void *modeAddress = panel.get(inst, kModeId);
    ASSERT_TRUE(modeAddress);
    EXPECT_EQ(*static_cast<const int *>(modeAddress), 0);
    hostsim::SpotBuilder spots(strip, &surface);
    LWShaderAccess a = spots.build({0, {0.25, 0.25, 0.25, 0.25}});
    // No encoded colour has a negative component, so a -1 left behind would mean that the
    // evaluation wrote nothing.
    a.color[0] = a.color[1] = a.color[2] = -1;
    slot->evaluate(a);
    // The strip's normal is +z, whose blue component encodes as (1 + 1) / 2 = 1.
    EXPECT_NEAR(a.color[2], 1.0, 1e-12); // the instance now creates a map

    // 0x8002: the very parameter the evaluation reads; setValue stores nothing.
    auto *param = static_cast<LWVParmID>(panel.get(inst, kNormalMapId));
    ASSERT_TRUE(param);
    const double before = valueAt(param, 0.0);
    EXPECT_EQ(panel.set(inst, kNormalMapId, param), LWXPRC_DFLT);
    EXPECT_EQ(valueAt(param, 0.0), before);
    int one = 1;
    panel.set(inst, kModeId, &one);
    attachConstantMap(*slot, {0.5, 0.5, 1.0});
    double half[3] = {0.5, 0.5, 0.5};
    vparm().setVal(param, half);
    // The spot is built afresh because the evaluation above wrote into it.
    a = spots.build({0, {0.25, 0.25, 0.25, 0.25}});
    for (int k = 0; k < 3; ++k)
        a.wNorm[k] = a.wNorm0[k] = k == 0 ? 1.0 : 0.0;
    slot->evaluate(a);
    EXPECT_NEAR(a.wNorm0[0], 0.5, 1e-9); // half way from +x to the map's +z
    EXPECT_NEAR(a.wNorm0[2], 0.5, 1e-9);

    // Any other identifier: nothing.
    int three = 3;
    EXPECT_EQ(panel.get(inst, 0x8003), nullptr);
    EXPECT_EQ(panel.set(inst, 0x8003, &three), LWXPRC_NONE);
    // Still the 1 set earlier: the 3 sent to the unknown identifier did not end up in the mode.
    EXPECT_EQ(*static_cast<const int *>(panel.get(inst, kModeId)), 1);
}
