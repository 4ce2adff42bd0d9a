// Writing images: the depth each file type gets, the values read back, and
// no file at all (not even a temporary one) when writing fails.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "hostsim/io/image_writer.h"

using namespace hostsim;
namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path dir;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "ondle-img-XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    ~Scratch() { fs::remove_all(dir); }
    size_t files() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
    }
};

RenderImage gradient() {
    RenderImage img(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            float *p = img.at(x, y);
            p[0] = x / 3.0f;
            p[1] = 1.5f;   // above 1: clamped in integer files, kept in float ones
            p[2] = -0.25f; // below 0: likewise
            p[3] = y == 0 ? 1.0f : 0.0f;
        }
    return img;
}

} // namespace

TEST(RenderImageWriter, DepthByExtensionAndByRequest) {
    struct Case {
        const char *file;
        std::optional<SampleDepth> requested;
        OIIO::TypeDesc::BASETYPE stored;
        double tolerance;
    };
    const Case cases[] = {
        {"a.png", std::nullopt, OIIO::TypeDesc::UINT8, 1.0 / 255},
        {"b.PNG", SampleDepth::Uint16, OIIO::TypeDesc::UINT16, 1.0 / 65535},
        {"c.exr", std::nullopt, OIIO::TypeDesc::FLOAT, 0.0},
    };
    Scratch s;
    const RenderImage img = gradient();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (s.dir / c.file).string();
        writeImage(path, img, c.requested);
        auto in = OIIO::ImageInput::open(path);
        ASSERT_TRUE(in);
        const OIIO::ImageSpec header = in->spec();
        EXPECT_EQ(header.width, 4);
        EXPECT_EQ(header.height, 2);
        ASSERT_EQ(header.nchannels, 4);
        EXPECT_EQ(header.format.basetype, c.stored);
        std::vector<float> back(4 * 2 * 4);
        ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, back.data()));
        const bool isFloat = c.stored == OIIO::TypeDesc::FLOAT;
        EXPECT_NEAR(back[4 * 2 + 0], 2.0 / 3.0, c.tolerance + 1e-7);
        EXPECT_NEAR(back[1], isFloat ? 1.5f : 1.0f, c.tolerance);
        EXPECT_NEAR(back[2], isFloat ? -0.25f : 0.0f, c.tolerance);
        EXPECT_EQ(back[3], 1.0f);
        EXPECT_EQ(back[4 * 4 + 3], 0.0f); // the second row is transparent
    }
    EXPECT_EQ(s.files(), 3u); // no temporaries left behind
}

TEST(RenderImageWriter, FailuresLeaveNoFile) {
    Scratch s;
    const RenderImage img = gradient();
    const std::string png = (s.dir / "x.png").string();
    EXPECT_THROW(writeImage(png, img, SampleDepth::Float), ImageWriteError);
    EXPECT_THROW(writeImage((s.dir / "x.tga").string(), img), ImageWriteError);
    EXPECT_THROW(writeImage((s.dir / "noext").string(), img), ImageWriteError);
    EXPECT_THROW(writeImage((s.dir / "missing" / "x.png").string(), img), ImageWriteError);
    EXPECT_THROW(writeImage(png, RenderImage()), ImageWriteError);
    EXPECT_EQ(s.files(), 0u);

    // An existing file is replaced whole, or kept when the new one fails.
    writeImage(png, img);
    const auto before = fs::file_size(png);
    EXPECT_THROW(writeImage(png, RenderImage()), ImageWriteError);
    EXPECT_EQ(fs::file_size(png), before);
    EXPECT_EQ(s.files(), 1u);

    EXPECT_EQ(depthByName("16"), SampleDepth::Uint16);
    EXPECT_EQ(depthByName("float"), SampleDepth::Float);
    EXPECT_EQ(depthByName("12"), std::nullopt);
}

// PNG compression changes the file, never the pixels: both settings give
// exactly the samples OpenImageIO makes when it is handed the clamped floats
// itself (the way these files were written before the samples were
// converted up front), on a map large enough to be split among threads.
TEST(RenderImageWriter, PngSamplesMatchOpenImageIOsOwnConversionAtEveryCompression) {
    RenderImage img(67, 131);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            float *p = img.at(x, y);
            p[0] = static_cast<float>(x * 977 + y * 131) / 61000.0f; // every step of 16 bits
            p[1] = std::sin(static_cast<float>(x + y)) * 0.6f + 0.5f;
            p[2] = (x % 7) * 0.3f - 0.4f; // below 0 and above 1 too
            p[3] = (x + y) % 3 ? 1.0f : 0.0f;
        }
    Scratch s;
    for (const auto depth : {SampleDepth::Uint8, SampleDepth::Uint16}) {
        const OIIO::TypeDesc type =
            depth == SampleDepth::Uint8 ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::UINT16;
        // The reference: floats clamped, converted and written by OpenImageIO.
        const std::string reference = (s.dir / "reference.png").string();
        std::vector<float> clamped = img.pixels;
        for (float &v : clamped)
            v = std::clamp(v, 0.0f, 1.0f);
        {
            auto out = OIIO::ImageOutput::create(reference);
            OIIO::ImageSpec header(img.width, img.height, 4, type);
            header.alpha_channel = 3;
            ASSERT_TRUE(out->open(reference, header));
            ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, clamped.data()));
            ASSERT_TRUE(out->close());
        }
        const auto samples = [&](const std::string &path) {
            auto in = OIIO::ImageInput::open(path);
            EXPECT_TRUE(in);
            std::vector<std::uint16_t> v(img.pixels.size());
            if (in) {
                EXPECT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::UINT16, v.data()));
            }
            return v;
        };
        const auto expected = samples(reference);
        std::uintmax_t sizes[2] = {0, 0};
        int i = 0;
        for (const auto png : {PngCompression::Fast, PngCompression::Smallest}) {
            SCOPED_TRACE(i);
            const std::string path = (s.dir / "map.png").string();
            writeImage(path, img, depth, png);
            EXPECT_EQ(samples(path), expected);
            sizes[i++] = fs::file_size(path);
        }
        EXPECT_LE(sizes[1], sizes[0]) << "smallest is at most the fast file's size";
    }
}
