// The padding modes of a bake beyond the rings: across a UV seam the
// surface's values from the polygon on the other side of the mesh edge, and
// for `all` every texel from the nearest padded one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "hostsim/render/bake_padding.h"
#include "hostsim/render/edge_padding.h"
#include "hostsim/render/nearest_fill.h"
#include "hostsim/render/seam_padding.h"
#include "tests/support/uv_texels.h"

using namespace hostsim;

namespace {

constexpr int kSize = 64;

// Two unit quads folded along x = 1: "floor" in z = 0 (x 0..1) and "wall"
// in x = 1 (z 0..1), and a third, "step", on the floor's far edge x = 0,
// going down, which shares only the points (0, 0, 0) and (0, 1, 0) with the
// floor. Each its own island, 0.3 of the map across: the floor at
// u 0.1..0.4, the wall beside it turned a quarter (the shared edge is its
// bottom edge in the map), the step above the floor.
Mesh foldedQuads() {
    Mesh mesh;
    mesh.basePositions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},  {0, 1, 0},
                          {1, 0, 1}, {1, 1, 1}, {0, 0, -1}, {0, 1, -1}};
    Polygon floor;
    floor.vertices = {0, 1, 2, 3};
    floor.uvs = {{{0.1f, 0.3f}}, {{0.4f, 0.3f}}, {{0.4f, 0.6f}}, {{0.1f, 0.6f}}};
    Polygon wall; // along the shared edge (y) is u, up the wall (z) is v
    wall.vertices = {1, 4, 5, 2};
    wall.uvs = {{{0.6f, 0.3f}}, {{0.6f, 0.6f}}, {{0.9f, 0.6f}}, {{0.9f, 0.3f}}};
    Polygon step;
    step.vertices = {6, 0, 3, 7};
    step.uvs = {{{0.1f, 0.65f}}, {{0.1f, 0.95f}}, {{0.4f, 0.95f}}, {{0.4f, 0.65f}}};
    mesh.polygons = {floor, wall, step};
    return mesh;
}

// The colour of a surface point: its position, (p + 1) / 3 (0..1 here).
void positionColour(const Vec3 &p, float *out) {
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<float>((p[k] + 1.0) / 3.0);
    out[3] = 1.0f;
}

// A bake of the mesh whose colours are the surface's positions.
RenderImage positionBake(const Mesh &mesh) {
    RenderImage image(kSize, kSize);
    for (const UVTexel &t : rasterizeUVLayout(mesh, kSize)) {
        const Polygon &poly = mesh.polygons[static_cast<size_t>(t.polygon)];
        std::vector<double> w;
        t.weightsInto(w, poly.vertices.size());
        Vec3 p{0, 0, 0};
        for (size_t i = 0; i < w.size(); ++i)
            for (int k = 0; k < 3; ++k)
                p[k] += w[i] * mesh.basePositions[static_cast<size_t>(poly.vertices[i])][k];
        positionColour(p, image.at(t.x, t.y));
    }
    return image;
}

std::vector<char> coverage(const RenderImage &image) {
    std::vector<char> covered(image.pixels.size() / 4);
    for (size_t i = 0; i < covered.size(); ++i)
        covered[i] = image.pixels[4 * i + 3] > 0.0f;
    return covered;
}

// The map's (u, v) of a texel centre.
double uOf(int x) {
    return (x + 0.5) / kSize;
}
double vOf(int y) {
    return 1.0 - (y + 0.5) / kSize;
}

} // namespace

// Beyond the floor's seam with the wall the padding holds the wall, the
// surface point as far up the wall as the texel lies beyond the edge; beyond
// the wall's bottom edge, the floor as far in. The step's edge with the floor
// is a seam too, so the floor's left padding shows the step going down. Open
// borders keep the rings' values; no texel changes at another thread count.
TEST(RenderSeamPadding, TexelsAcrossASeamShowTheFaceOnTheOtherSide) {
    const Mesh mesh = foldedQuads();
    const RenderImage bake = positionBake(mesh);
    const std::vector<char> covered = coverage(bake);
    RenderImage rings = bake;
    padIslands(rings, 4, 1);
    RenderImage seams = rings;
    padAcrossSeams(seams, covered, mesh, 4, 1);

    // Where a texel's place across lies beside the far island's own edge,
    // the bake there is read from the covered texels alone, which holds it
    // to within a texel's half (0.009 in colour); the island's edge held
    // still is off by a third of the distance beyond the edge (0.017 a texel).
    const double perUnit = 0.3; // the map's (u, v) per unit of surface
    const double texel = 1.0 / (kSize * perUnit);
    int checked = 0, kept = 0, fartherThanEdge = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const size_t at = static_cast<size_t>(y) * kSize + static_cast<size_t>(x);
            if (covered[at] || !(rings.at(x, y)[3] > 0.0f))
                continue;
            const double u = uOf(x), v = vOf(y);
            const bool besideFloor = v > 0.3 && v < 0.6;
            Vec3 expected{};
            double along = 0.0, beyond = 0.0; // on the edge, 0..1; past it, in units
            bool seam = true;
            if (besideFloor && u > 0.4 && u < 0.45) { // past the floor's right edge: up the wall
                along = (v - 0.3) / perUnit, beyond = (u - 0.4) / perUnit;
                expected = {1, along, beyond};
            } else if (besideFloor && u < 0.1 && u > 0.05) { // past its left edge: down the step
                along = (v - 0.3) / perUnit, beyond = (0.1 - u) / perUnit;
                expected = {0, along, -beyond};
            } else if (u > 0.6 && u < 0.9 && v < 0.3 && v > 0.25) { // below the wall: the floor
                along = (u - 0.6) / perUnit, beyond = (0.3 - v) / perUnit;
                expected = {1 - beyond, along, 0};
            } else {
                seam = false;
            }
            const float *got = seams.at(x, y);
            if (!seam) {
                // The corners and the open borders (the wall's top and
                // sides, the step's top) keep what the rings made.
                if (std::memcmp(got, rings.at(x, y), 4 * sizeof(float)) == 0)
                    ++kept;
                continue;
            }
            if (along < texel || along > 1.0 - texel)
                continue; // its place across is by a corner of the far island
            float want[4];
            positionColour(expected, want);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], want[k], 1e-2)
                    << "texel (" << x << ", " << y << ") channel " << k;
            EXPECT_EQ(got[3], 1.0f);
            ++checked;
            if (beyond > 1.5 * texel) {
                float error = 0.0f, edgeError = 0.0f;
                for (int k = 0; k < 3; ++k) {
                    error = std::max(error, std::fabs(got[k] - want[k]));
                    edgeError = std::max(edgeError, std::fabs(rings.at(x, y)[k] - want[k]));
                }
                fartherThanEdge += edgeError > 0.02f && error < 0.5f * edgeError;
            }
        }
    EXPECT_GT(fartherThanEdge, 30);
    EXPECT_GT(checked, 60);
    EXPECT_GT(kept, 60);
    // The seams' texels differ from the rings', which hold the island's edge.
    EXPECT_NE(
        std::memcmp(seams.pixels.data(), rings.pixels.data(), seams.pixels.size() * sizeof(float)),
        0);
    RenderImage threaded = rings;
    padAcrossSeams(threaded, covered, mesh, 4, 6);
    EXPECT_EQ(std::memcmp(threaded.pixels.data(), seams.pixels.data(),
                          seams.pixels.size() * sizeof(float)),
              0);
}

// Every texel gets the colour of a covered texel at the least distance from
// it (checked against every covered texel), at any thread count alike;
// covered texels keep theirs.
TEST(RenderSeamPadding, AllFillsEveryTexelFromTheNearest) {
    const struct {
        const char *name;
        int width, height;
        bool (*covered)(int x, int y);
    } cases[] = {
        {"scattered texels", 37, 23, [](int x, int y) { return (x * 7 + y * 13) % 41 == 0; }},
        {"one texel in a corner", 16, 9, [](int x, int y) { return x == 15 && y == 0; }},
        {"a column", 20, 31, [](int x, int) { return x == 6; }},
        {"nothing to fill", 5, 5, [](int, int) { return true; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RenderImage start(c.width, c.height);
        std::vector<std::pair<int, int>> sites;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (c.covered(x, y)) {
                    float *p = start.at(x, y);
                    p[0] = static_cast<float>(x), p[1] = static_cast<float>(y), p[2] = 0.5f;
                    p[3] = 0.75f;
                    sites.push_back({x, y});
                }
        RenderImage filled = start;
        fillFromNearest(filled, 1);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const float *p = filled.at(x, y);
                if (c.covered(x, y)) {
                    EXPECT_EQ(std::memcmp(p, start.at(x, y), 4 * sizeof(float)), 0);
                    continue;
                }
                ASSERT_EQ(p[3], 1.0f) << "texel (" << x << ", " << y << ") left unfilled";
                int best = std::numeric_limits<int>::max();
                for (const auto &[sx, sy] : sites)
                    best = std::min(best, (sx - x) * (sx - x) + (sy - y) * (sy - y));
                const int fx = static_cast<int>(p[0]), fy = static_cast<int>(p[1]);
                ASSERT_TRUE(c.covered(fx, fy));
                EXPECT_EQ((fx - x) * (fx - x) + (fy - y) * (fy - y), best)
                    << "texel (" << x << ", " << y << ") from (" << fx << ", " << fy << ")";
            }
        RenderImage threaded = start;
        fillFromNearest(threaded, 5);
        EXPECT_EQ(std::memcmp(threaded.pixels.data(), filled.pixels.data(),
                              filled.pixels.size() * sizeof(float)),
                  0);
    }
    RenderImage empty(8, 8);
    fillFromNearest(empty, 1);
    EXPECT_EQ(empty.at(3, 3)[3], 0.0f) << "a map with no island has nothing to fill from";
}

// padBake puts the steps together: rings, then the seams, then the rest.
TEST(RenderSeamPadding, BakePaddingLeavesNoTexelUnfilledForAll) {
    const Mesh mesh = foldedQuads();
    const RenderImage bake = positionBake(mesh);
    for (const PaddingMode mode : {PaddingMode::Edge, PaddingMode::Adjacent}) {
        SCOPED_TRACE(paddingModeName(mode));
        RenderImage rings = bake, all = bake;
        padBake(rings, mesh, 4, mode, 0);
        padBake(all, mesh, kPaddingAll, mode, 0);
        size_t emptyRings = 0, emptyAll = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                emptyRings += rings.at(x, y)[3] == 0.0f;
                emptyAll += all.at(x, y)[3] == 0.0f;
                if (rings.at(x, y)[3] > 0.0f) { // within the rings, all is the same
                    EXPECT_EQ(std::memcmp(rings.at(x, y), all.at(x, y), 4 * sizeof(float)), 0);
                }
            }
        EXPECT_GT(emptyRings, 1000u);
        EXPECT_EQ(emptyAll, 0u);
    }
}
