// Tangent-space bakes and conversions on many threads: every texel is
// re-encoded by the thread that shaded it through frames that nothing
// writes, so the maps come out exactly as on one thread (and, under the
// thread sanitizer, share nothing they write). Lives with the stand-in
// host's concurrency tests for the reason projection_bake_concurrency_test
// gives.
#include <gtest/gtest.h>

#include "hostsim/render/rest_tangent_frames.h"
#include "hostsim/render/tangent_maps.h"
#include "hostsim/scene/image.h"
#include "tests/e2e/projection_fixture.h"

using namespace clitest;

TEST(TangentMapsConcurrency, EightThreadsGiveTheOneThreadBakeAndConversion) {
    ProjectionScene p("cylinder.obj", "cylinder_fluted.obj", 0.25);
    const auto frames = hostsim::restTangentFrames(p.scene(), *p.low);
    p.settings.encode = hostsim::tangentSpaceEncode(frames, p.low->mesh(), hostsim::GreenAxis::Down);
    hostsim::ProjectionSettings projection;
    p.settings.threads = 1;
    const hostsim::RenderImage alone =
        hostsim::bakeProjected(p.scene(), *p.low, *p.high, 128, projection, p.settings);
    p.settings.threads = 8;
    const hostsim::RenderImage together =
        hostsim::bakeProjected(p.scene(), *p.low, *p.high, 128, projection, p.settings);
    ASSERT_EQ(together.pixels.size(), alone.pixels.size());
    EXPECT_TRUE(together.pixels == alone.pixels);

    hostsim::Image map;
    map.width = map.height = 128;
    map.pixels = alone.pixels;
    const auto convert = [&](int threads) {
        return hostsim::convertNormalMap(map, p.low->mesh(), *frames, hostsim::MapSpace::Object,
                                         hostsim::GreenAxis::Down, 4, threads);
    };
    const hostsim::RenderImage one = convert(1), eight = convert(8);
    EXPECT_TRUE(one.pixels == eight.pixels);
    EXPECT_EQ(one.width, 128);
}
