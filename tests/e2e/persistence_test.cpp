// An instance of the built module saved with the scene and loaded into
// another instance, through real files in both block modes.
#include <cstdio>

#include "hostsim/io/block_io.h"
#include "tests/e2e/shader_fixture.h"

using namespace shadertest;

namespace {

class Persistence : public ShaderHost {
protected:
    // "Create normal map", 40 % with an envelope, and a texture of three
    // layers with an image (and an enveloped opacity) in the second.
    hostsim::Image *setUpFully(const hostsim::ShaderSlot &slot) {
        setMode(slot, 0);
        const LWVParmID param = paramOf(slot);
        hostsim::setParamValue(scene(), param, {0.4, 0.4, 0.4});
        hostsim::setParamEnvelopeKeys(scene(), param, 0, {{0.0, 0.2}, {1.0, 0.8}});
        hostsim::Image *image =
            hostsim::makeImage(scene(), "Normals", 1, 1, {0.5f, 0.5f, 1.0f, 1.0f});
        hostsim::addConstantLayer(scene(), param, {0.5, 0.5, 1.0});
        hostsim::TextureLayer *layer =
            hostsim::addImageLayer(scene(), param, image, hostsim::uvImageLayer());
        hostsim::addConstantLayer(scene(), param, {1.0, 0.0, 0.0}, 0.25);
        EXPECT_TRUE(layer);
        if (layer)
            hostsim::setLayerChannelKeys(scene(), *layer, "Opacity", {{0.0, 1.0}, {2.0, 0.5}});
        return image;
    }
    std::string saved(const hostsim::ShaderSlot &slot, int mode) {
        hostsim::BlockWriter w(mode);
        EXPECT_EQ(slot.save(w.state()), nullptr);
        EXPECT_EQ(w.openBlocks(), 0);
        return w.bytes();
    }
};

} // namespace

TEST_F(Persistence, RoundTripThroughFilesRestoresEverything) {
    addStrip(1);
    auto from = addShaderTo(addSurface("strip", "A"));
    hostsim::Image *image = setUpFully(*from);
    // The scene's image goes by another letter case by the time the scene
    // is loaded: it is still the one found.
    for (int mode : {LWIO_OBJECT, LWIO_SCENE}) {
        SCOPED_TRACE(mode == LWIO_OBJECT ? "binary" : "text");
        const std::string path = ::testing::TempDir() + "persistence_test.scene";
        {
            hostsim::BlockWriter w(mode);
            ASSERT_EQ(from->save(w.state()), nullptr);
            ASSERT_TRUE(w.writeFile(path));
        }
        image->name = "NORMALS";
        auto to = addShaderTo(addSurface("strip", mode == LWIO_OBJECT ? "B" : "C"));
        auto reader = hostsim::BlockReader::openFile(mode, path);
        ASSERT_TRUE(reader);
        EXPECT_EQ(to->load(reader->state()), nullptr);
        EXPECT_EQ(reader->finds(), reader->ends());
        std::remove(path.c_str());
        image->name = "Normals";

        EXPECT_EQ(modeOf(*to), 0);
        const LWVParmID param = paramOf(*to);
        for (double t : {0.0, 0.5, 1.0})
            EXPECT_DOUBLE_EQ(valueAt(param, t), valueAt(paramOf(*from), t)) << "at " << t;
        hostsim::VParam *record = hostsim::findVParam(scene(), param);
        ASSERT_TRUE(record && record->texture);
        ASSERT_EQ(record->texture->layers.size(), 3u);
        EXPECT_EQ(record->texture->layers[1]->image, image);
        EXPECT_EQ(scene().params->images().size(), 1u); // none loaded a second time
        // Everything else the two saves hold agrees as well.
        EXPECT_EQ(saved(*to, mode), saved(*from, mode));
    }
}

TEST_F(Persistence, DamagedDataLeavesTheInstanceUsable) {
    addStrip(1);
    auto from = addShaderTo(addSurface("strip", "A"));
    setUpFully(*from);
    for (int mode : {LWIO_OBJECT, LWIO_SCENE}) {
        const std::string good = saved(*from, mode);
        auto to = addShaderTo(addSurface("strip", mode == LWIO_OBJECT ? "B" : "C"));
        // Every truncation of a real save.
        for (std::size_t n = 0; n < good.size(); n += 1 + n / 100) {
            hostsim::BlockReader r(mode, good.substr(0, n));
            EXPECT_EQ(to->load(r.state()), nullptr);
            EXPECT_EQ(r.finds(), r.ends());
        }
        hostsim::BlockReader r(mode, good);
        EXPECT_EQ(to->load(r.state()), nullptr);
        EXPECT_EQ(saved(*to, mode), good);
    }
}
