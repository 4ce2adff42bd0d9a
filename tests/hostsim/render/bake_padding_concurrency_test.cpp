// The padding of a bake on many threads: the seams' texels and the fill of
// the rest are each worked out from what the bake covered alone, so eight
// threads give the one-thread map to the bit. Under the thread sanitizer
// this also checks that no thread reads a texel another one writes.
#include <gtest/gtest.h>

#include <cstring>

#include "hostsim/render/bake_padding.h"
#include "tests/support/uv_texels.h"
#include "hostsim/scene/mesh_builders.h"

using namespace hostsim;

TEST(BakePaddingConcurrency, EightThreadsGiveTheOneThreadMap) {
    // The UV sphere's layout drawn in to the middle of the map, so that its
    // seam and its poles' gaps have padding on every side.
    Mesh sphere = makeUVSphere(24, 12, 1.0);
    for (Polygon &p : sphere.polygons)
        for (auto &uv : p.uvs)
            uv = {0.1f + 0.8f * uv[0], 0.1f + 0.8f * uv[1]};
    const int size = 256;
    RenderImage bake(size, size);
    for (const UVTexel &t : rasterizeUVLayout(sphere, size)) {
        float *texel = bake.at(t.x, t.y);
        texel[0] = static_cast<float>(t.b0);
        texel[1] = static_cast<float>(t.b1);
        texel[2] = static_cast<float>(t.polygon % 7) / 7.0f;
        texel[3] = 1.0f;
    }
    for (const int padding : {4, kPaddingAll}) {
        SCOPED_TRACE(padding);
        RenderImage one = bake, eight = bake;
        padBake(one, sphere, padding, PaddingMode::Adjacent, 1);
        padBake(eight, sphere, padding, PaddingMode::Adjacent, 8);
        EXPECT_EQ(std::memcmp(one.pixels.data(), eight.pixels.data(),
                              one.pixels.size() * sizeof(float)),
                  0);
    }
}
