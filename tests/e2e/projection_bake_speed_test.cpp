// The projection bake costs a small multiple of the direct bake per texel,
// through the built module: one ray against the detailed mesh and its
// smooth normal per texel, on top of the same spot and shader. Per texel is
// the time a larger map takes beyond a smaller one, which leaves out what a
// bake pays once (loading, the ray scenes). The bound is loose, for a shared
// machine and the sanitizer builds (about 2 is usual), but a cost that grew
// with the detailed mesh or a scene built per texel would break it;
// bench_projection_bake gives the figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "tests/e2e/projection_fixture.h"

using namespace clitest;

TEST(ProjectionBakeSpeed, PerTexelWithinFourTimesTheDirectBake) {
    ProjectionScene p("cylinder.obj", "cylinder_sculpt.obj", 0.5);
    hostsim::RenderSettings &settings = p.settings;
    hostsim::Scene &scene = p.scene();
    hostsim::Object &low = *p.low, &high = *p.high;
    // One thread, timed by its processor time, which other work on a shared
    // machine disturbs least; the best of five runs of each, at two sizes.
    settings.threads = 1;

    const auto seconds = [&](bool projected, int size) {
        double best = 1e30;
        for (int run = 0; run < 5; ++run) {
            const std::clock_t start = std::clock();
            const hostsim::RenderImage image =
                projected ? hostsim::bakeProjected(scene, low, high, size, {}, settings)
                          : hostsim::bakeObject(scene, low, size, settings);
            const double took = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
            EXPECT_EQ(image.width, size);
            best = std::min(best, took);
        }
        return best;
    };
    const int small = 128, large = 512;
    const double direct = seconds(false, large) - seconds(false, small);
    const double projected = seconds(true, large) - seconds(true, small);
    std::printf("per texel on 1 thread: projected / direct = %.2f\n", projected / direct);
    ASSERT_GT(direct, 0.0);
    EXPECT_LT(projected / direct, 4.0);
}
