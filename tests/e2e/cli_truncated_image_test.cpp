// A scene image cut short: the command says which image cannot be read and
// exits 1, and in the address sanitizer's build nothing else ends it (the
// system's PNG reader leaks a string on such files; the leak sanitizer's
// suppressions name that frame of OpenImageIO, not ours).
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/cli_support.h"

using namespace clitest;

TEST(CliTruncatedImage, ATruncatedPngIsABadImageAndNothingMore) {
    TempDir dir;
    // A PNG of noise, which does not compress, cut in half: the cut falls
    // inside its image data.
    {
        std::vector<unsigned char> texels(64 * 64 * 3);
        unsigned state = 1;
        for (unsigned char &t : texels) {
            state = state * 1103515245u + 12345u;
            t = static_cast<unsigned char>(state >> 24);
        }
        auto out = OIIO::ImageOutput::create(dir / "whole.png");
        ASSERT_TRUE(out);
        ASSERT_TRUE(
            out->open(dir / "whole.png", OIIO::ImageSpec(64, 64, 3, OIIO::TypeDesc::UINT8)));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, texels.data()));
        out->close();
    }
    const std::string whole = readText(dir / "whole.png");
    ASSERT_GT(whole.size(), 8000u); // the texels are the bulk of it
    writeText(dir / "cut.png", whole.substr(0, whole.size() / 2));
    writeText(dir / "quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
    writeText(dir / "scene.json", R"({
  "images": [ { "name": "map", "file": "cut.png" } ],
  "objects": [ { "name": "Quad", "mesh": "quad.obj" } ]
})");
    // The leak's stack reaches OpenImageIO's frame, which the leak
    // sanitizer's suppression names, only with the slow unwinder: the asan
    // build of ondle-render carries both, so the command runs here as a
    // person would run it, without the suite's options (each test runs in
    // a process of its own).
    unsetenv("LSAN_OPTIONS");
    setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
    const CommandResult r =
        runRender({"-q", "render", dir / "scene.json", "-o", dir / "out.png"}, dir);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("images[0].file: cannot read the image"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.png"));
}
