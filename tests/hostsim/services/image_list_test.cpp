// The image list over files read with OpenImageIO: channels, alpha, names,
// the list's order, and files that are missing or are no images at all.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>

#include "tests/hostsim/services/params_fixture.h"

using namespace hostsim;

namespace {

// The process in the name: other suites on the machine, and this suite's
// other programs run in parallel, share the folder.
std::string tempFile(const std::string &name) {
    return ::testing::TempDir() + "/" + std::to_string(::getpid()) + "_" + name;
}

std::string writePng(const std::string &name, int channels, std::vector<unsigned char> px) {
    const std::string file = tempFile(name);
    auto out = OIIO::ImageOutput::create(file);
    OIIO::ImageSpec header(static_cast<int>(px.size()) / channels, 1, channels,
                           OIIO::TypeDesc::UINT8);
    if (channels == 2 || channels == 4)
        header.alpha_channel = channels - 1;
    if (!out || !out->open(file, header) || !out->write_image(OIIO::TypeDesc::UINT8, px.data()))
        ADD_FAILURE() << "cannot write " << file;
    else
        out->close();
    return file;
}

TEST_F(ParamsTest, ImageFilesKeepTheirChannelsAlphaAndName) {
    const std::string grey = writePng("images_grey.png", 2, {51, 255, 255, 0});
    const std::string rgba = writePng("images_rgba.png", 4, {255, 0, 0, 102});
    LWImageID g = images->load(grey.c_str());
    LWImageID c = images->load(rgba.c_str());
    ASSERT_NE(g, nullptr);
    ASSERT_NE(c, nullptr);

    EXPECT_EQ(images->first(), g);
    EXPECT_EQ(images->next(g), c);
    EXPECT_EQ(images->next(c), nullptr);
    EXPECT_EQ(std::string(images->name(g)), std::to_string(::getpid()) + "_images_grey");
    EXPECT_EQ(std::string(images->filename(c, 0)), imageFilePath(rgba)); // absolute, normal

    EXPECT_EQ(images->isColor(g), 0);
    EXPECT_EQ(images->isColor(c), 1);
    float rgb[3];
    images->RGB(g, 0, 0, rgb);
    EXPECT_NEAR(rgb[0], 0.2f, 1e-6);
    EXPECT_EQ(rgb[1], rgb[0]);
    EXPECT_NEAR(images->alpha(g, 0, 0), 1.0f, 1e-6);
    EXPECT_NEAR(images->alpha(g, 1, 0), 0.0f, 1e-6);
    EXPECT_NEAR(images->alpha(c, 0, 0), 0.4f, 1e-6);
    // Outside the image there is nothing.
    images->RGB(c, 1, 0, rgb);
    EXPECT_EQ(rgb[0], 0.0f);
    EXPECT_EQ(images->alpha(c, 0, -1), 0.0f);

    // The alpha is the layer's coverage: 40 % red over a blue base.
    LWTextureID t = tx->create(LWVPDT_COLOR, "t", nullptr, nullptr);
    Texture &rec = *scene.params->find<Texture>(t);
    addConstantLayer(scene, rec, {0, 0, 1});
    ImageLayerOptions edge;
    edge.wrapW = edge.wrapH = 3;
    addImageLayer(scene, rec, scene.params->find<Image>(c), edge);
    LWMicropol mp = spotAt(0, 0, 0);
    double rv[3];
    tx->evaluate(t, &mp, rv);
    EXPECT_NEAR(rv[0], 0.4, 1e-6);
    EXPECT_NEAR(rv[2], 0.6, 1e-6);
    std::remove(grey.c_str());
    std::remove(rgba.c_str());
}

TEST_F(ParamsTest, FilesThatAreNoImagesGiveNoImage) {
    const std::string fake = tempFile("images_fake.png");
    std::ofstream(fake) << "not a png at all";
    const std::string empty = tempFile("images_empty.png");
    std::ofstream(empty).flush();
    for (const std::string &f :
         {fake, empty, tempFile("images_missing.png"), std::string(), ::testing::TempDir()})
        EXPECT_EQ(images->load(f.c_str()), nullptr) << f;
    EXPECT_EQ(images->load(nullptr), nullptr);
    EXPECT_EQ(images->first(), nullptr) << "nothing was added to the list";
    EXPECT_EQ(makeImage(scene, "wrong", 2, 2, {1, 1, 1, 1}), nullptr) << "pixels must fit the size";
    std::remove(fake.c_str());
    std::remove(empty.c_str());
}

} // namespace
