// Edge padding of a baked map: ring by ring the same image, to the bit, as
// rings made each into a second image from the whole of the first, on any
// number of threads and whatever the islands' shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "hostsim/render/edge_padding.h"
#include "tests/support/plain_bake_steps.h"

using namespace hostsim;

namespace {

// Colours that do not sum exactly in float, so that any other order of the
// neighbours shows.
float colour(std::uint32_t &state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
}

} // namespace

TEST(RenderEdgePadding, RingsAreThoseOfSecondImagesBitForBit) {
    struct Case {
        const char *name;
        int width, height, passes;
        bool (*covered)(int x, int y);
    };
    const Case cases[] = {
        {"a disc with a hole, far from the edges", 61, 47, 4,
         [](int x, int y) {
             const int dx = x - 30, dy = y - 23, r = dx * dx + dy * dy;
             return r < 150 && r > 4;
         }},
        {"islands against the borders and corners that merge", 40, 33, 6,
         [](int x, int y) { return (x < 3 && y < 20) || (x > 35 && y > 28) || (x + y) % 11 == 0; }},
        {"one texel, more rings than the image needs", 9, 7, 20,
         [](int x, int y) { return x == 4 && y == 3; }},
        {"one row of a map taller than many chunks", 5, 200, 3,
         [](int, int y) { return y == 100; }},
        {"nothing covered", 12, 12, 4, [](int, int) { return false; }},
        {"everything covered", 12, 12, 4, [](int, int) { return true; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RenderImage start(c.width, c.height);
        std::uint32_t state = 7;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (c.covered(x, y)) {
                    float *p = start.at(x, y);
                    for (int k = 0; k < 3; ++k)
                        p[k] = colour(state);
                    p[3] = 1.0f;
                }
        RenderImage expected = start;
        plainbake::padInSecondImages(expected, c.passes);
        for (int threads : {1, 5}) {
            SCOPED_TRACE(threads);
            RenderImage padded = start;
            padIslands(padded, c.passes, threads);
            ASSERT_EQ(padded.pixels.size(), expected.pixels.size());
            EXPECT_EQ(std::memcmp(padded.pixels.data(), expected.pixels.data(),
                                  padded.pixels.size() * sizeof(float)),
                      0);
        }
    }
}
