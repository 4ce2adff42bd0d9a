// What loaded images cost: files of 8 and 16 bits per sample are kept at
// their depth and with their own channels, yet look up exactly the values
// OpenImageIO reads as floats; and the scene's images share a budget that is
// checked from each file's header before anything is decoded.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "hostsim/io/image_file.h"
#include "hostsim/scene/image.h"
#include "tests/hostsim/services/params_fixture.h"

using namespace hostsim;

namespace {

std::string tempFile(const std::string &name) {
    return ::testing::TempDir() + "/" + std::to_string(::getpid()) + "_" + name;
}

// Every sample value of the type appears, cycling over the pixels.
std::string writeRamp(const std::string &name, int width, int height, int channels,
                      OIIO::TypeDesc type) {
    const std::string file = tempFile(name);
    std::vector<float> px(static_cast<size_t>(width) * height * channels);
    const double steps = type == OIIO::TypeDesc::UINT8 ? 255.0 : 65535.0;
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<float>(
            static_cast<double>((i * 7919) % static_cast<size_t>(steps + 1)) / steps);
    auto out = OIIO::ImageOutput::create(file);
    OIIO::ImageSpec header(width, height, channels, type);
    if (channels == 2 || channels == 4)
        header.alpha_channel = channels - 1;
    if (!out || !out->open(file, header) || !out->write_image(OIIO::TypeDesc::FLOAT, px.data()))
        ADD_FAILURE() << "cannot write " << file;
    else
        out->close();
    return file;
}

// The file as OpenImageIO reads it in floats, as RGBA by the image list's rule.
std::vector<float> floatsOf(const std::string &file, int &width, int &height) {
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(file, &config);
    const OIIO::ImageSpec h = in->spec();
    width = h.width;
    height = h.height;
    const int n = h.nchannels;
    std::vector<float> raw(static_cast<size_t>(width) * height * n), rgba;
    in->read_image(0, 0, 0, n, OIIO::TypeDesc::FLOAT, raw.data());
    for (size_t p = 0; p < static_cast<size_t>(width) * height; ++p) {
        const float *s = &raw[p * n];
        const float a = n == 2 ? s[1] : n == 4 ? s[3] : 1.0f;
        if (n >= 3)
            rgba.insert(rgba.end(), {s[0], s[1], s[2], a});
        else
            rgba.insert(rgba.end(), {s[0], s[0], s[0], a});
    }
    return rgba;
}

} // namespace

TEST(ImageMemory, KeptAtTheFileDepthYetLooksUpTheSameFloats) {
    struct Case {
        const char *name;
        int channels;
        OIIO::TypeDesc type;
        std::uint64_t bytesPerPixel; // what the image holds in memory
    };
    const Case cases[] = {
        {"ramp8_rgba.png", 4, OIIO::TypeDesc::UINT8, 4},
        {"ramp8_rgb.png", 3, OIIO::TypeDesc::UINT8, 3},
        {"ramp8_grey.png", 1, OIIO::TypeDesc::UINT8, 1},
        {"ramp8_grey_alpha.png", 2, OIIO::TypeDesc::UINT8, 2},
        {"ramp16_rgba.png", 4, OIIO::TypeDesc::UINT16, 8},
        {"ramp16_rgb.png", 3, OIIO::TypeDesc::UINT16, 6},
        {"rampf_rgba.exr", 4, OIIO::TypeDesc::FLOAT, 16},
        {"rampf_rgb.exr", 3, OIIO::TypeDesc::FLOAT, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 96 x 32 x 4 samples cover all 256 byte values many times and 12,288
        // of the 16-bit ones.
        const std::string file = writeRamp(c.name, 96, 32, c.channels, c.type);
        Image image;
        ASSERT_TRUE(readImageFile(file, image));
        int w = 0, h = 0;
        const std::vector<float> expected = floatsOf(file, w, h);
        ASSERT_EQ(image.width, w);
        ASSERT_EQ(image.height, h);
        EXPECT_EQ(image.sampleBytes(), c.bytesPerPixel * 96 * 32);
        size_t differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto p = image.pixel(x, y);
                const float *e = &expected[(static_cast<size_t>(y) * w + x) * 4];
                for (int k = 0; k < 4; ++k)
                    differing += p[k] != e[k]; // bit for bit, not nearly
            }
        EXPECT_EQ(differing, 0u);
        std::remove(file.c_str());
    }
}

TEST_F(ParamsTest, ImagesShareABudgetCheckedBeforeDecoding) {
    const std::string a = writeRamp("budget_a.png", 128, 128, 4, OIIO::TypeDesc::UINT8);
    const std::string b = writeRamp("budget_b.png", 128, 128, 4, OIIO::TypeDesc::UINT8);
    // 64 KiB of samples and 21844 bytes of mip levels (64 x 64 down to
    // 1 x 1); reading one takes libpng's and zlib's buffers besides for a
    // moment (some 48 KiB).
    const std::uint64_t withLevels = (64u << 10) + 21844;
    scene.params->setImageBudget(120 << 10); // room for one image with its levels
    std::string why;
    ASSERT_NE(loadImage(*scene.params, a, &why), nullptr) << why;
    EXPECT_EQ(scene.params->imageBytes(), withLevels);
    EXPECT_EQ(loadImage(*scene.params, a, &why), loadImage(*scene.params, a)) << "loaded once";
    EXPECT_EQ(loadImage(*scene.params, b, &why), nullptr);
    EXPECT_EQ(why, "needs 64.0 KiB for 128 x 128 pixels of 4 channels, more than the 34.7 KiB left "
                   "for images (of a budget of 120.0 KiB, which --max-memory sets)");
    EXPECT_EQ(scene.params->imageBytes(), withLevels);
    std::remove(a.c_str());
    std::remove(b.c_str());
}

// The mip levels count against the budget: an image that fits alone but
// not with its levels is refused under a filter that needs them, and loads
// under bilinear lookups, which make none.
TEST(ImageMemory, MipLevelsCountAgainstTheBudget) {
    // 256 KiB of samples, some 48 KiB of libpng's and zlib's buffers while
    // it is read, and 85.3 KiB of mip levels for the filtered lookups.
    const std::string a = writeRamp("budget_levels.png", 256, 256, 4, OIIO::TypeDesc::UINT8);
    for (const TextureFilter filter :
         {TextureFilter::Bilinear, TextureFilter::Trilinear, TextureFilter::Anisotropic}) {
        const auto world = makeParamWorld();
        world->setTextureFilter(filter);
        world->setImageBudget(320 << 10);
        std::string why;
        const Image *image = loadImage(*world, a, &why);
        if (filter == TextureFilter::Bilinear) {
            ASSERT_NE(image, nullptr) << why;
            EXPECT_EQ(image->mipChain, nullptr);
            EXPECT_EQ(world->imageBytes(), 256u << 10);
        } else {
            EXPECT_EQ(image, nullptr) << textureFilterName(filter);
            EXPECT_EQ(why, "needs 341.3 KiB with its mip levels, more than the 320.0 KiB left for "
                           "images (of a budget of 320.0 KiB, which --max-memory sets; "
                           "--texture-filter bilinear needs no mip levels)");
            EXPECT_EQ(world->imageBytes(), 0u);
        }
    }
    std::remove(a.c_str());
}

namespace {

std::uint32_t crc32(const std::string &bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char ch : bytes) {
        crc ^= ch;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string chunk(const std::string &type, const std::string &data) {
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

} // namespace

// A header that claims far more pixels than the file's compressed data could
// hold is refused before a buffer for them is made.
TEST(ImageMemory, APngHeaderClaimingMoreThanItsBytesHoldIsRefused) {
    const std::string ihdr = be32(8192) + be32(8192) + std::string("\x08\x06\x00\x00\x00", 5);
    const std::string emptyDeflate("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
                            chunk("IDAT", emptyDeflate) + chunk("IEND", "");
    const std::string file = tempFile("claims_8192.png");
    std::ofstream(file, std::ios::binary) << png;
    Image image;
    std::string why;
    EXPECT_FALSE(readImageFile(file, image, ~std::uint64_t(0), &why));
    EXPECT_EQ(why, "claims 8192 x 8192 pixels, more than its " + std::to_string(png.size()) +
                       " bytes can hold");
    EXPECT_TRUE(image.pixels.empty() && image.pixels8.empty());
    std::remove(file.c_str());
}
