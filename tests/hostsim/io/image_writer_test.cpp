// Writing images: the depth each file type gets, the values read back, and
// no file at all (not even a temporary one) when writing fails.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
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

// A file's samples in its own type, as stored: colour not multiplied by
// alpha on the way in.
std::vector<unsigned char> storedSamples(const std::string &path, OIIO::TypeDesc type) {
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path, &config);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    const OIIO::ImageSpec &header = in->spec();
    EXPECT_EQ(header.format, type);
    std::vector<unsigned char> v(header.image_bytes());
    EXPECT_TRUE(in->read_image(0, 0, 0, header.nchannels, type, v.data()));
    return v;
}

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

// The pixels of every file are those of the files OpenImageIO wrote before,
// bit for bit: PNG samples converted by OpenImageIO from the clamped floats,
// EXR floats as they are. At both PNG compressions, for odd sizes, single
// rows and columns, and a map large enough to be deflated in several bands.
// Alpha is 0 or 1, as a render leaves it (OpenImageIO divided the colour of
// PNG files by any alpha between).
TEST(RenderImageWriter, PixelsMatchTheFilesOpenImageIOWrote) {
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{67, 131}, {1, 300}, {300, 1}, {300, 700}};
    struct Depth {
        SampleDepth depth;
        const char *file;
        OIIO::TypeDesc type;
    };
    const Depth depths[] = {{SampleDepth::Uint8, "map.png", OIIO::TypeDesc::UINT8},
                            {SampleDepth::Uint16, "map.png", OIIO::TypeDesc::UINT16},
                            {SampleDepth::Float, "map.exr", OIIO::TypeDesc::FLOAT}};
    Scratch s;
    for (const Size size : sizes) {
        RenderImage img(size.width, size.height);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                float *p = img.at(x, y);
                p[0] = static_cast<float>(x * 977 + y * 131) / 61000.0f; // every step of 16 bits
                p[1] = std::sin(static_cast<float>(x + y)) * 0.6f + 0.5f;
                p[2] = (x % 7) * 0.3f - 0.4f; // below 0 and above 1 too
                p[3] = (x + y) % 3 ? 1.0f : 0.0f;
            }
        img.at(0, 0)[1] = std::numeric_limits<float>::quiet_NaN();
        img.at(0, 0)[2] = std::numeric_limits<float>::infinity();
        for (const Depth &d : depths) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " +
                         d.type.c_str());
            const bool isFloat = d.depth == SampleDepth::Float;
            // The reference, written as before: OpenImageIO's conversion of
            // the clamped floats and its own writer.
            const std::string reference = (s.dir / ("reference" + lowerExtension(d.file))).string();
            {
                std::vector<float> clamped = img.pixels;
                if (!isFloat)
                    for (float &v : clamped)
                        v = std::clamp(v, 0.0f, 1.0f);
                std::vector<unsigned char> samples(clamped.size() * d.type.size());
                ASSERT_TRUE(OIIO::convert_pixel_values(OIIO::TypeDesc::FLOAT, clamped.data(),
                                                       d.type, samples.data(),
                                                       static_cast<int>(clamped.size())));
                auto out = OIIO::ImageOutput::create(reference);
                OIIO::ImageSpec header(img.width, img.height, 4, d.type);
                header.alpha_channel = 3;
                ASSERT_TRUE(out->open(reference, header));
                ASSERT_TRUE(out->write_image(d.type, samples.data()));
                ASSERT_TRUE(out->close());
            }
            const auto expected = storedSamples(reference, d.type);
            ASSERT_FALSE(expected.empty());
            std::uintmax_t fileSizes[2] = {0, 0};
            int i = 0;
            for (const auto png : {PngCompression::Fast, PngCompression::Smallest}) {
                SCOPED_TRACE(i);
                const std::string path = (s.dir / d.file).string();
                writeImage(path, img, d.depth, png);
                EXPECT_TRUE(storedSamples(path, d.type) == expected);
                fileSizes[i++] = fs::file_size(path);
                if (isFloat)
                    break;
            }
            // On pictures, that is; a single column is too small for the
            // choice of filters to pay.
            if (!isFloat && size.width > 1 && size.height > 1) {
                EXPECT_LE(fileSizes[1], fileSizes[0]) << "smallest is at most the fast file's size";
            }
        }
    }
}

// PNG alpha is unassociated: colour under a partial alpha is stored as given.
TEST(RenderImageWriter, PngKeepsTheColourUnderPartialAlpha) {
    RenderImage img(2, 1);
    const float given[8] = {0.4f, 0.2f, 0.1f, 0.5f, 0.3f, 0.9f, 0.7f, 0.25f};
    std::copy(given, given + 8, img.pixels.begin());
    Scratch s;
    const std::string path = (s.dir / "alpha.png").string();
    writeImage(path, img);
    EXPECT_EQ(storedSamples(path, OIIO::TypeDesc::UINT8),
              (std::vector<unsigned char>{102, 51, 26, 128, 77, 230, 179, 64}));
}
