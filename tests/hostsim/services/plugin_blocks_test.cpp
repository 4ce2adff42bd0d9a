// The parameter library's own blocks written and read over this host's
// records, in both file modes: a textured parameter with an envelope, an
// image layer from a file and an animated layer channel comes back whole in
// a fresh scene, where the image must be loaded again from its file.
#include <cstdio>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

#include "hostsim/io/block_io.h"
#include "hostsim/io/image_file.h"
#include "paramlib/param_blocks.h"
#include "paramlib/textured_param.h"
#include "tests/hostsim/services/params_fixture.h"
#include "tests/support/paramlib_state.h"

using namespace hostsim;

namespace {

class PluginBlocksTest : public ParamsTest, public ::testing::WithParamInterface<int> {
protected:
    PluginBlocksTest() { resetParamLibState(); }

    // A fresh scene with the shader's surface and a parameter on it, as a
    // scene being loaded has them before its blocks are read.
    std::unique_ptr<ondle::TexturedParam> makeParam() {
        Surface &s = host.scene().addSurface("Skin", "Ball");
        LWChanGroupID group = ondle::createPluginChannelGroup("Ondle_NormalMap", s.id());
        return std::make_unique<ondle::TexturedParam>("normal_map", 32, 1, group, "Ondle_NormalMap",
                                                      s.id());
    }
    std::array<double, 3> valueAt(LWVParmID p, double time, double x, double y) {
        LWMicropol mp = spotAt(x, y, 0);
        double out[3] = {0, 0, 0};
        vp->getVal(p, time, &mp, out);
        return {out[0], out[1], out[2]};
    }
};

TEST_P(PluginBlocksTest, TexturedParameterSurvivesASceneReload) {
    const std::string file =
        ::testing::TempDir() + "/plugin_blocks_" + std::to_string(GetParam()) + ".png";
    {
        auto out = OIIO::ImageOutput::create(file);
        ASSERT_TRUE(out);
        OIIO::ImageSpec header(2, 1, 3, OIIO::TypeDesc::UINT8);
        const unsigned char px[] = {0, 0, 255, 255, 255, 0};
        ASSERT_TRUE(out->open(file, header) && out->write_image(OIIO::TypeDesc::UINT8, px));
        out->close();
    }
    std::string bytes;
    std::array<double, 3> before[2];
    {
        auto param = makeParam();
        LWVParmID p = param->vparam;
        setParamEnvelopeKeys(host.scene(), p, 0, {{0.0, 0.5}, {1.0, 1.5}});
        addConstantLayer(host.scene(), p, {0.1, 0.2, 0.3});
        TextureLayer *layer =
            addImageLayer(host.scene(), p, loadImageFile(host.scene(), file), ImageLayerOptions{});
        ASSERT_NE(layer, nullptr);
        setLayerChannelKeys(host.scene(), *layer, "Opacity", {{0.0, 0.25}, {1.0, 0.75}});
        // The layer-added event put the layers' groups under the parameter's group.
        EXPECT_EQ(chan->groupParent(reinterpret_cast<LWChanGroupID>(layer->envGroup)),
                  param->channelGroup);
        param->forwardNewTime(0.5, 15);
        before[0] = valueAt(p, 0.5, -0.25, 0);
        before[1] = valueAt(p, 0.5, 0.25, 0);

        BlockWriter w(GetParam());
        ondle::saveParam(param.get(), w.state());
        bytes = w.bytes();
    }

    // A new scene: nothing of the old one is left, the image least of all.
    host.setScene(std::make_unique<Scene>());
    resetParamLibState();
    ASSERT_EQ(images->first(), nullptr);
    auto param = makeParam();
    BlockReader r(GetParam(), bytes);
    ondle::loadParam(param.get(), r.state());

    LWVParmID p = param->vparam;
    EXPECT_EQ(vp->getState(p), LWVPSF_ENV | LWVPSF_TEX);
    LWImageID img = images->first();
    ASSERT_NE(img, nullptr) << "the image came back from its file";
    LWTLayerID second = tx->nextLayer(vp->getTex(p), tx->firstLayer(vp->getTex(p)));
    LWImageID shown = nullptr;
    ASSERT_EQ(tx->getParam(second, TXTAG_IMAGE, &shown), 1);
    EXPECT_EQ(shown, img);

    param->forwardNewTime(0.5, 15);
    const std::array<double, 3> after[2] = {valueAt(p, 0.5, -0.25, 0), valueAt(p, 0.5, 0.25, 0)};
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(after[s][k], before[s][k], 1e-6) << "spot " << s << " channel " << k;
    double plain[3];
    EXPECT_DOUBLE_EQ(vp->getVal(p, 0.5, nullptr, plain), 1.0) << "the envelope came back";
    std::remove(file.c_str());
}

TEST_P(PluginBlocksTest, OneAnimatedColourComponentSurvivesAReload) {
    // The library saves the second and third envelopes only as a pair, so the
    // host must animate a colour's components together for one of them to last.
    std::string bytes;
    {
        Surface &s = host.scene().addSurface("Skin", "Ball");
        ondle::TexturedParam tint("tint", LWVP_COLOR, -1, nullptr, "Ondle_NormalMap", s.id());
        double v[3] = {0.1, 0.2, 0.3};
        vp->setVal(tint.vparam, v);
        setParamEnvelopeKeys(host.scene(), tint.vparam, 1, {{0.0, 0.0}, {2.0, 4.0}});
        BlockWriter w(GetParam());
        ondle::saveParam(&tint, w.state());
        bytes = w.bytes();
    }
    host.setScene(std::make_unique<Scene>());
    resetParamLibState();
    Surface &s = host.scene().addSurface("Skin", "Ball");
    ondle::TexturedParam tint("tint", LWVP_COLOR, -1, nullptr, "Ondle_NormalMap", s.id());
    BlockReader r(GetParam(), bytes);
    ondle::loadParam(&tint, r.state());
    double out[3];
    vp->getVal(tint.vparam, 1.0, nullptr, out);
    EXPECT_DOUBLE_EQ(out[0], 0.1);
    EXPECT_DOUBLE_EQ(out[1], 2.0);
    EXPECT_DOUBLE_EQ(out[2], 0.3);
}

INSTANTIATE_TEST_SUITE_P(, PluginBlocksTest, ::testing::Values(LWIO_OBJECT, LWIO_SCENE),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == LWIO_OBJECT ? "Binary" : "Text");
                         });

} // namespace
