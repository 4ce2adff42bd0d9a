// --png smallest against the default, on the map the command exists to make:
// a 16-bit bake of the example sphere through its UV layout, whose rows
// libpng's filter measure once chose so badly that "smallest" came out 15 %
// larger than the fast file. Both files hold the same pixels.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <string>
#include <vector>

#include "tests/e2e/cli_support.h"

using namespace clitest;

namespace {

std::vector<unsigned short> samples(const std::string &path) {
    auto in = OIIO::ImageInput::open(path);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::vector<unsigned short> v(in->spec().image_pixels() * in->spec().nchannels);
    EXPECT_TRUE(in->read_image(0, 0, 0, in->spec().nchannels, OIIO::TypeDesc::UINT16, v.data()));
    return v;
}

} // namespace

TEST(CliPngCompression, SmallestIsNoLargerThanFastOnABakedMap) {
    TempDir dir;
    const std::string scene = std::string(ONDLE_SOURCE_DIR) + "/examples/sphere.json";
    for (const char *depth : {"16", "8"}) {
        SCOPED_TRACE(std::string(depth) + "-bit");
        std::uintmax_t size[2];
        std::vector<unsigned short> pixels[2];
        int i = 0;
        for (const char *png : {"fast", "smallest"}) {
            const std::string out = dir / (std::string(png) + depth + ".png");
            const CommandResult r =
                runRender({"-q", "--png", png, "bake", scene, "--object", "Sphere", "--size", "256",
                           "--depth", depth, "-o", out},
                          dir);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            size[i] = fs::file_size(out);
            pixels[i++] = samples(out);
        }
        EXPECT_LE(size[1], size[0]) << "smallest against fast";
        EXPECT_TRUE(pixels[1] == pixels[0]);
    }
}
