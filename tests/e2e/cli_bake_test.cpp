// Baking through the command line: "Create normal map" on every texel of a
// sphere's UV layout gives the sphere's own object-space normals, however the
// object is turned in the world.
#include <gtest/gtest.h>

#include <algorithm>

#include "hostsim/render/camera.h"
#include "hostsim/scene/mesh_builders.h"
#include "tests/e2e/cli_support.h"
#include "tests/support/uv_texels.h"

using namespace clitest;

namespace {

// Bakes normal maps with the render tool and compares the pictures with geometry known beforehand.
// One test uses a sphere around its own origin, where the direction to a surface point is also the
// normal there, and rasterises the UV layout to learn which texels must be baked. The other uses a
// flat quad with a known edge in UV space to measure how far the padding reaches. Both write mesh
// and scene into a temporary folder before the run, since the scene names its mesh by file name
// alone.
std::string bakeScene(const std::string &rotation) {
    return R"({
  "objects": [ { "name": "Ball", "mesh": "sphere.obj", "position": [3, -1, 2],
                 "rotation": )" +
           rotation + R"( } ],
  "surfaces": [ { "name": "Default", "object": "Ball", "smoothingAngle": 89.5,
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ] } ]
})";
}

} // namespace

TEST(CliBake, SphereMapHoldsObjectSpaceNormals) {
    TempDir dir;
    const hostsim::Mesh sphere = hostsim::makeUVSphere(32, 16, 1.0);
    writeObj(dir / "sphere.obj", sphere);
    const int size = 96;
    // Rasterised at the same size as the bake, so that t.x and t.y address the map's own texels.
    const std::vector<hostsim::UVTexel> texels = hostsim::rasterizeUVLayout(sphere, size);
    // Keeps the loop below from passing on a nearly empty layout: more than 96 * 96 / 2 = 4608
    // texels must be covered.
    ASSERT_GT(texels.size(), static_cast<size_t>(size * size / 2));

    struct Case {
        const char *rotation;
        const char *file;
        double maxDegrees; // 8 bits per channel cost about half a degree
    };
    const Case cases[] = {
        {"[0, 0, 0]", "map.exr", 2.5},
        {"[40, -25, 70]", "turned.exr", 2.5},
        {"[40, -25, 70]", "turned.png", 3.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.rotation) + " " + c.file);
        writeText(dir / "bake.json", bakeScene(c.rotation));
        // With no padding, a texel that the bake missed stays empty and cannot be filled from a
        // neighbour, so the alpha test below finds it.
        const CommandResult r =
            runRender({"--quiet", "bake", dir / "bake.json", "--object", "Ball", "--size",
                       std::to_string(size), "--padding", "0", "-o", dir / c.file},
                      dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Picture map = readPicture(dir / c.file);
        ASSERT_EQ(map.width, size);
        ASSERT_EQ(map.channels, 4);

        double worst = 0.0;
        std::vector<double> weights;
        for (const hostsim::UVTexel &t : texels) {
            const auto &poly = sphere.polygons[static_cast<size_t>(t.polygon)];
            t.weightsInto(weights, poly.vertices.size());
            // The expected normal is the weighted mean of the corners' base positions, which the
            // scene's rotation never touches: a map in world space would be off by the whole turn
            // in the rotated cases. The point lies on a flat facet, slightly inside the sphere, so
            // its direction matters and its length does not.
            hostsim::Vec3 p{0, 0, 0};
            for (size_t i = 0; i < poly.vertices.size(); ++i)
                for (int k = 0; k < 3; ++k)
                    p[k] +=
                        weights[i] * sphere.basePositions[static_cast<size_t>(poly.vertices[i])][k];
            const float *texel = map.at(t.x, t.y);
            ASSERT_EQ(texel[3], 1.0f) << "texel " << t.x << "," << t.y << " not baked";
            worst = std::max(worst, angleBetween(decodeColour(texel), p));
        }
        EXPECT_LT(worst, c.maxDegrees);
    }
}

// Three rings of padding leave the rest empty; `all` (the default) leaves
// no texel without a value, every one beyond the rings the island's.
TEST(CliBake, PaddingGrowsIslandsAndAllFillsTheRest) {
    TempDir dir;
    // One quad over the left half of the UV square.
    hostsim::Mesh quad;
    quad.basePositions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    hostsim::Polygon p;
    p.vertices = {0, 1, 2, 3};
    p.surface = "Default";
    p.uvs = {{0.f, 0.f}, {0.5f, 0.f}, {0.5f, 1.f}, {0.f, 1.f}};
    quad.polygons.push_back(p);
    writeObj(dir / "quad.obj", quad);
    writeText(dir / "bake.json", R"({
  "objects": [ { "name": "Quad", "mesh": "quad.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Quad",
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ] } ]
})");
    const struct {
        std::vector<std::string> padding;
        int filled; // columns with a value
    } cases[] = {{{"--padding", "3"}, 19}, {{"--padding", "all"}, 32}, {{}, 32}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.padding.empty() ? "default" : c.padding[1]);
        std::vector<std::string> args = {"-q",       "bake", dir / "bake.json",
                                         "--object", "Quad", "--size",
                                         "32",       "-o",   dir / "map.png"};
        args.insert(args.end(), c.padding.begin(), c.padding.end());
        const CommandResult r = runRender(args, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Picture map = readPicture(dir / "map.png");
        ASSERT_EQ(map.width, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
                const float *texel = map.at(x, y);
                // Columns 0..15 are the quad, 16..18 its padding.
                ASSERT_EQ(texel[3], x < c.filled ? 1.0f : 0.0f);
                if (x < c.filled) { // the quad faces +z: (0, 0, 1) encodes as (0.5, 0.5, 1)
                    ASSERT_LT(angleBetween(decodeColour(texel), {0, 0, 1}), 1.0);
                }
            }
    }
}
