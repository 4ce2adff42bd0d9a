// Filtered image lookups: the mip levels an image gets, the footprint of a
// spot carried into (u, v) by the layout's rate of change, and the level
// each filter reads for it.
#include <cmath>
#include <string>
#include <vector>

#include "hostsim/scene/mip_chain.h"
#include "hostsim/scene/texture_building.h"
#include "hostsim/scene/texture_filter.h"
#include "tests/hostsim/services/params_fixture.h"

using namespace hostsim;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A checker of single texels, black and white, opaque.
std::vector<float> checker(int w, int h) {
    std::vector<float> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float c = (x + y) % 2 ? 1.0f : 0.0f;
            rgba.insert(rgba.end(), {c, c, c, 1.0f});
        }
    return rgba;
}

// A spot at the origin of the plane z = 0, on a triangle of the plane, seen
// along a ray tipped by `incidence` degrees from the normal towards +x.
LWMicropol planeSpot(double spotSize, double incidence) {
    LWMicropol mp{};
    const float corners[3][3] = {{-1, -1, 0}, {1, -1, 0}, {0, 2, 0}};
    for (int k = 0; k < 3; ++k) {
        mp.verts[k] = pointHandle(k);
        mp.weights[k] = 1.0f / 3.0f;
        for (int c = 0; c < 3; ++c)
            mp.vertsWPos[k][c] = corners[k][c];
    }
    for (int r = 0; r < 3; ++r)
        mp.oXfrm[4 * r] = mp.wXfrm[4 * r] = 1.0;
    mp.gNorm[2] = mp.wNorm[2] = 1.0;
    const double a = incidence * kPi / 180.0;
    mp.ray[0] = std::sin(a);
    mp.ray[2] = -std::cos(a);
    mp.spotSize = spotSize;
    return mp;
}

// Planar (u, v) of a layer of the given size on the z axis.
struct Planar {
    double sizeU, sizeV;
};
bool planarOf(const void *context, const LWMicropol &mp, double &u, double &v) {
    const auto &p = *static_cast<const Planar *>(context);
    u = mp.oPos[0] / p.sizeU + 0.5;
    v = mp.oPos[1] / p.sizeV + 0.5;
    return true;
}

} // namespace

TEST(MipChain, LevelsHalveDownToOneTexelAsAreaMeans) {
    // 5 x 3: level 1 is 2 x 1, each texel 2.5 x 3 texels of the image.
    Image image;
    image.width = 5;
    image.height = 3;
    image.channels = 1;
    image.rgbaChannel = {0, 0, 0, -1};
    image.pixels8 = {0, 10, 20, 30, 40, 0, 10, 20, 30, 40, 0, 10, 20, 30, 40};
    const auto chain = makeMipChain(image);
    ASSERT_EQ(chain->levels.size(), 2u);
    const Image &one = *chain->levels[0];
    ASSERT_EQ(one.width, 2);
    ASSERT_EQ(one.height, 1);
    // (0 + 10 + 20 / 2) / 2.5 = 8, (20 / 2 + 30 + 40) / 2.5 = 32.
    EXPECT_EQ(one.pixels8, (std::vector<std::uint8_t>{8, 32}));
    EXPECT_EQ(chain->levels[1]->pixels8, (std::vector<std::uint8_t>{20}));
    EXPECT_EQ(mipChainBytes(image), 3u);
    EXPECT_TRUE(makeMipChain(*chain->levels[1])->levels.empty()) << "1 x 1 has no levels";

    // A float RGBA checker averages to grey at every level below the image.
    Image grid;
    grid.width = grid.height = 8;
    grid.pixels = checker(8, 8);
    const auto levels = makeMipChain(grid);
    ASSERT_EQ(levels->levels.size(), 3u);
    for (const auto &level : levels->levels)
        EXPECT_FLOAT_EQ(level->pixel(0, 0)[0], 0.5f) << level->width;
    EXPECT_EQ(mipChainBytes(grid), (16u + 4u + 1u) * 16u);
}

// The footprint is the spot's size carried through the layout's rate of
// change: the level follows the spot size, the layer's scale in u and v
// and the incidence, each on its own.
TEST(TextureFilter, LevelFollowsTheFootprintInTheImage) {
    Image image;
    image.width = image.height = 256;
    const double texel = 1.0 / 256.0;
    const struct {
        const char *what;
        double spotSize, incidence;
        Planar layer;
        double trilinear, anisotropic;
        int taps;
    } cases[] = {
        {"8 texels head on", 8 * texel, 0, {1, 1}, 3, 3, 1},
        {"a layer twice as large: 4 texels", 8 * texel, 0, {2, 2}, 2, 2, 1},
        {"half a texel: the full image", 0.5 * texel, 0, {1, 1}, 0, 0, 1},
        {"60 degrees: twice as long along the ray", 8 * texel, 60, {1, 1}, 4, 3, 2},
        {"v four times coarser in the layout", 8 * texel, 0, {1, 4}, 3, 1, 4},
        {"grazing: no more than 16 lookups",
         8 * texel,
         89.9,
         {1, 1},
         std::log2(8 / std::cos(89.9 * kPi / 180)),
         std::log2(8 / std::cos(89.9 * kPi / 180) / 16),
         16},
    };
    for (const auto &c : cases) {
        const LWMicropol mp = planeSpot(c.spotSize, c.incidence);
        UVFootprint fp;
        ASSERT_TRUE(spotFootprint(mp, planarOf, &c.layer, fp)) << c.what;
        const FilterChoice tri = chooseLevel(image, fp, TextureFilter::Trilinear);
        const FilterChoice aniso = chooseLevel(image, fp, TextureFilter::Anisotropic);
        // Half a level finer than the footprint, and never below the image.
        const auto level = [](double l) { return l > 0 ? l + kLevelBias : 0.0; };
        EXPECT_NEAR(tri.level, level(c.trilinear), 1e-6) << c.what;
        EXPECT_EQ(tri.taps, 1) << c.what;
        EXPECT_NEAR(aniso.level, level(c.anisotropic), 1e-6) << c.what;
        EXPECT_EQ(aniso.taps, c.taps) << c.what;
        EXPECT_EQ(chooseLevel(image, fp, TextureFilter::Bilinear).level, 0.0) << c.what;
    }
    // The longer axis lies along the ray's trace on the plane (x here).
    UVFootprint fp;
    const Planar unit{1, 1};
    ASSERT_TRUE(spotFootprint(planeSpot(8 * texel, 60), planarOf, &unit, fp));
    EXPECT_NEAR(std::fabs(fp.axis[1][0]), 16 * texel, 1e-9);
    EXPECT_NEAR(fp.axis[1][1], 0.0, 1e-9);
    // A spot of no size, or on no triangle, has no footprint.
    EXPECT_FALSE(spotFootprint(planeSpot(0, 0), planarOf, &unit, fp));
    LWMicropol line = planeSpot(texel, 0);
    line.verts[2] = nullptr;
    EXPECT_FALSE(spotFootprint(line, planarOf, &unit, fp));
}

// Through the host's texture evaluation: a spot's footprint of many texels
// reads the checker's grey from the mip levels under both filters, one
// under a texel reads it exactly as the bilinear lookup does, and the
// bilinear filter ignores the footprint.
TEST_F(ParamsTest, FilteredLookupsReadTheLevelOfTheSpot) {
    Image *img = makeImage(scene, "checker", 64, 64, checker(64, 64));
    img->mipChain = makeMipChain(*img);
    LWTextureID t = tx->create(LWVPDT_COLOR, "t", nullptr, nullptr);
    addImageLayer(scene, *scene.params->find<Texture>(t), img);
    auto grey = [&](TextureFilter filter, double spotSize, double incidence) {
        scene.params->setTextureFilter(filter);
        LWMicropol mp = planeSpot(spotSize, incidence);
        // A texel centre: bilinear gives black or white there.
        mp.oPos[0] = (20.5 / 64.0) - 0.5;
        mp.oPos[1] = 0.5 - (11.5 / 64.0);
        double rv[3] = {-1, -1, -1};
        tx->evaluate(t, &mp, rv);
        return rv[0];
    };
    const double texel = 1.0 / 64.0;
    const double exact = grey(TextureFilter::Bilinear, 0, 0);
    EXPECT_TRUE(exact == 0.0 || exact == 1.0) << exact;
    for (const TextureFilter f : {TextureFilter::Trilinear, TextureFilter::Anisotropic}) {
        EXPECT_NEAR(grey(f, 4 * texel, 0), 0.5, 1e-6) << textureFilterName(f);
        EXPECT_NEAR(grey(f, 4 * texel, 70), 0.5, 1e-6) << textureFilterName(f);
        EXPECT_EQ(grey(f, 0.9 * texel, 0), exact) << textureFilterName(f);
    }
    EXPECT_EQ(grey(TextureFilter::Bilinear, 4 * texel, 0), exact);
    tx->destroy(t);
}
