// The UV layout of a bake: every texel centre inside a polygon's UVs once,
// with weights that rebuild its UV, made on many threads in one pass's order.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "hostsim/render/uv_layout.h"
#include "hostsim/scene/mesh_builders.h"
#include "tests/support/plain_bake_steps.h"
#include "tests/support/uv_texels.h"

using namespace hostsim;

TEST(RenderUVLayout, EveryTexelCentreOnceWithWeightsThatRebuildItsUV) {
    struct Case {
        const char *name;
        std::vector<std::array<float, 2>> uvs; // of the quad 0..3
        int size;
        size_t texels;
    };
    const Case cases[] = {
        {"whole square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 8, 64},
        {"left half", {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}}, 8, 32},
        {"flipped winding", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 4, 16},
        {"no area", {{0, 0}, {1, 1}, {1, 1}, {0, 0}}, 8, 0},
        // Corners whose texel coordinates do not fit in an int.
        {"reaching far beyond the map", {{0, 0}, {1e9f, 0}, {1e9f, 1}, {0, 1}}, 8, 64},
        {"reaching far below the map", {{0, -1e9f}, {1, -1e9f}, {1, 1}, {0, 1}}, 8, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        mesh.basePositions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        mesh.polygons.push_back({{0, 1, 2, 3}, "Default", c.uvs});
        // A polygon without UVs is skipped, not an error.
        mesh.polygons.push_back({{0, 1, 2}, "Default", {}});
        const std::vector<UVTexel> texels = rasterizeUVLayout(mesh, c.size);
        EXPECT_EQ(texels.size(), c.texels);
        std::set<std::pair<int, int>> seen;
        std::vector<double> weights;
        for (const UVTexel &t : texels) {
            EXPECT_TRUE(seen.insert({t.x, t.y}).second) << "texel twice";
            ASSERT_EQ(t.polygon, 0);
            t.weightsInto(weights, 4);
            double u = 0, v = 0, sum = 0;
            for (size_t i = 0; i < 4; ++i) {
                EXPECT_GE(weights[i], -1e-9);
                u += weights[i] * c.uvs[i][0];
                v += weights[i] * c.uvs[i][1];
                sum += weights[i];
            }
            EXPECT_NEAR(sum, 1.0, 1e-9);
            // Row 0 is the top of the map: v = 1.
            EXPECT_NEAR(u, (t.x + 0.5) / c.size, 1e-6);
            EXPECT_NEAR(v, 1.0 - (t.y + 0.5) / c.size, 1e-6);
        }
    }
}


// The layout is made on many threads, band by band; it must be the list a
// single pass makes, texel for texel and bit for bit, in the same order
// (which decides what a shader with a shared random sequence sees first):
// islands that overlap (the later polygon wins), n-gons, a sliver without
// area, polygons reaching past the map and a layout taller than many bands.
TEST(RenderUVLayout, ManyThreadsMakeTheListOfOnePassInItsOrder) {
    Mesh mesh = makeUVSphere(24, 12);
    const size_t sphere = mesh.polygons.size();
    mesh.basePositions.push_back({0, 0, 0});
    const int extra = static_cast<int>(mesh.basePositions.size()) - 1;
    const auto add = [&](std::vector<std::array<float, 2>> uvs) {
        std::vector<int> points(uvs.size(), extra);
        mesh.polygons.push_back({points, "Default", uvs});
    };
    add({{0.1f, 0.1f},
         {0.7f, 0.2f},
         {0.8f, 0.9f},
         {0.4f, 0.95f},
         {0.05f, 0.6f}});                                          // over the sphere
    add({{0.3f, 0.3f}, {0.30001f, 0.3f}, {0.9f, 0.3f}});           // a sliver
    add({{-0.5f, 0.5f}, {1.4f, -0.2f}, {0.9f, 1.3f}});             // past the edges
    add({{0.2f, 0.2f}, {0.6f, 0.2f}, {0.6f, 0.6f}, {0.2f, 0.6f}}); // over them all
    ASSERT_GT(mesh.polygons.size(), sphere);
    for (int size : {1, 7, 64, 333}) {
        SCOPED_TRACE(size);
        const std::vector<UVTexel> expected = plainbake::rasterizeInOnePass(mesh, size);
        const std::vector<UVTexel> texels = rasterizeUVLayout(mesh, size);
        ASSERT_EQ(texels.size(), expected.size());
        EXPECT_GT(expected.size(), static_cast<size_t>(size * size) / 4);
        for (size_t i = 0; i < texels.size(); ++i) {
            const UVTexel &a = texels[i], &b = expected[i];
            ASSERT_TRUE(a.x == b.x && a.y == b.y && a.polygon == b.polygon &&
                        a.triangle == b.triangle && std::memcmp(&a.b0, &b.b0, sizeof a.b0) == 0 &&
                        std::memcmp(&a.b1, &b.b1, sizeof a.b1) == 0 &&
                        std::memcmp(&a.b2, &b.b2, sizeof a.b2) == 0)
                << "texel " << i << " at " << a.x << "," << a.y;
        }
    }
}

