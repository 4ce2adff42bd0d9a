// A render's start, frames and end through the built module reach the
// texture on the "Normal Map:" parameter: a gradient layer driven by one of
// the module's own inputs gets its per-time data at each newTime and gives
// it back at cleanup, so that nothing made for one render outlives it.
#include "tests/e2e/shader_fixture.h"

using namespace shadertest;

using ShaderRenderCycle = ShaderHost;

TEST_F(ShaderRenderCycle, NewTimeAndCleanupReachTheMapsGradientLayers) {
    addStrip(1);
    auto slot = addShaderTo(addSurface());
    hostsim::TextureLayer *layer = hostsim::addGradientLayer(scene(), paramOf(*slot), "Bump");
    ASSERT_TRUE(layer);
    hostsim::Texture *texture = hostsim::paramTexture(scene(), paramOf(*slot));
    ASSERT_TRUE(texture);

    ASSERT_EQ(hostsim::initShaders(scene(), 0), "");
    EXPECT_FALSE(layer->timed);
    for (int frame : {3, 4}) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(hostsim::newTimeShaders(scene(), frame, frame / 30.0), "");
        EXPECT_TRUE(layer->timed);
        EXPECT_NE(layer->timeData, nullptr);
        EXPECT_EQ(texture->frame, frame);
    }
    hostsim::cleanupShaders(scene());
    EXPECT_FALSE(layer->timed);
    EXPECT_EQ(layer->timeData, nullptr);
}
