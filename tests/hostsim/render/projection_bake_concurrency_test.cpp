// The projection bake on many threads, through the built module: every
// texel's rays, hits and spots are its own (one sample each, and four), so
// the map and the misses come out exactly as on one thread, whatever order
// the texels are shaded in. Under the thread sanitizer this also checks that
// the texels' rays share nothing they write. It loads the built module as
// the end-to-end tests do, but lives with the stand-in host's concurrency
// tests: in the end-to-end concurrency program the thread sanitizer reports
// races inside the uninstrumented oneTBB at exit once an Embree device has
// been made there.
#include <gtest/gtest.h>

#include "tests/e2e/projection_fixture.h"

using namespace clitest;

TEST(ProjectionBakeConcurrency, EightThreadsGiveTheOneThreadMapAndMisses) {
    ProjectionScene p("cylinder.obj", "cylinder_sculpt.obj", 0.25, R"(, "rotation": [10, 20, 30])");
    // A distance that reaches the sculpt in places only, so that hits and
    // misses mix in every chunk of texels.
    hostsim::ProjectionSettings projection;
    projection.distance = 0.01;
    hostsim::ProjectionReport one, eight;
    p.settings.threads = 1;
    const hostsim::RenderImage alone =
        hostsim::bakeProjected(p.scene(), *p.low, *p.high, 128, projection, p.settings, &one);
    p.settings.threads = 8;
    const hostsim::RenderImage together =
        hostsim::bakeProjected(p.scene(), *p.low, *p.high, 128, projection, p.settings, &eight);

    EXPECT_GT(one.missed, 0);
    EXPECT_LT(one.missed, one.texels);
    EXPECT_EQ(eight.missed, one.missed);
    EXPECT_EQ(eight.texels, one.texels);
    EXPECT_TRUE(eight.rays == one.rays);
    EXPECT_TRUE(eight.misses == one.misses);
    ASSERT_EQ(together.pixels.size(), alone.pixels.size());
    size_t differ = 0;
    for (size_t i = 0; i < alone.pixels.size(); ++i)
        differ += alone.pixels[i] != together.pixels[i];
    EXPECT_EQ(differ, 0u);

    // Supersampled: a texel's rays are counted by the one thread that
    // shades all of them.
    p.settings.samples = 4;
    hostsim::ProjectionReport sampledOne, sampledEight;
    p.settings.threads = 1;
    const hostsim::RenderImage sampledAlone =
        hostsim::bakeProjected(p.scene(), *p.low, *p.high, 64, projection, p.settings, &sampledOne);
    p.settings.threads = 8;
    const hostsim::RenderImage sampledTogether = hostsim::bakeProjected(
        p.scene(), *p.low, *p.high, 64, projection, p.settings, &sampledEight);
    EXPECT_GT(sampledOne.partlyMissed, 0);
    EXPECT_TRUE(sampledEight.rays == sampledOne.rays);
    EXPECT_TRUE(sampledEight.misses == sampledOne.misses);
    EXPECT_TRUE(sampledTogether.pixels == sampledAlone.pixels);
}
