// The input pass through the command line: the plug-in's ambient occlusion
// input, seen from straight above a box standing on a floor. The input is
// the fraction of blocked directions, so the floor in the corner along the
// box's walls is light and the open floor black.
#include <gtest/gtest.h>

#include <cmath>

#include "hostsim/scene/mesh_builders.h"
#include "tests/e2e/cli_support.h"

using namespace clitest;

namespace {

constexpr int kSize = 160;
constexpr double kHalfWidth = 3.6397023426620234; // 10 * tan(20 degrees): the floor seen

// Mean grey of a 3 x 3 window around the pixel that shows floor point (x, z).
double greyAt(const Picture &p, double x, double z) {
    const int px = static_cast<int>((x / kHalfWidth + 1.0) / 2.0 * kSize);
    const int py = static_cast<int>((1.0 - z / kHalfWidth) / 2.0 * kSize);
    double sum = 0.0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const float *v = p.at(px + dx, py + dy);
            EXPECT_EQ(v[3], 1.0f) << "nothing shaded at " << x << "," << z;
            sum += v[0];
        }
    return sum / 9.0;
}

} // namespace

TEST(CliOcclusion, BoxOnFloorIsOccludedInItsCornerAndOpenElsewhere) {
    TempDir dir;
    writeObj(dir / "box.obj", hostsim::makeBox({1, 1, 1}));
    writeText(dir / "floor.obj", "v -4 0 -4\nv -4 0 4\nv 4 0 4\nv 4 0 -4\nf 1 2 3 4\n");
    writeText(dir / "scene.json", R"({
  "camera": { "position": [0, 10, 0], "rotation": [0, 90, 0], "fov": 40,
              "width": 160, "height": 160 },
  "objects": [ { "name": "Box", "mesh": "box.obj", "position": [0, 0.5, 0] },
               { "name": "Floor", "mesh": "floor.obj" } ],
  "surfaces": [
    { "name": "Default", "object": "Box", "shaders": [ { "server": "Ondle_NormalMap" } ] },
    { "name": "Default", "object": "Floor", "shaders": [ { "server": "Ondle_NormalMap" } ] } ]
})");
    const CommandResult r =
        runRender({"render", dir / "scene.json", "--pass", "input", "--input",
                   "Ambient Occlusion (Low)", "--depth", "16", "-o", dir / "ao.png"},
                  dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The range of the grey is noted for the reader of the picture.
    EXPECT_NE(r.err.find("input \"Ambient Occlusion (Low)\": 0 .. 1"), std::string::npos) << r.err;
    const Picture ao = readPicture(dir / "ao.png");
    ASSERT_EQ(ao.width, kSize);

    const double wall = greyAt(ao, 0.58, 0.0);       // in the corner along a wall
    const double outerEdge = greyAt(ao, 0.58, 0.58); // off the box's vertical edge
    const double open = greyAt(ao, -3.0, -3.0);
    const double openToo = greyAt(ao, 3.0, 2.5);
    const double boxTop = greyAt(ao, 0.0, 0.0);
    // Close to the middle of a wall nearly half the sky is gone; off the
    // box's vertical edge the box fills only a quarter of the horizon.
    EXPECT_GT(wall, 0.2);
    EXPECT_GT(outerEdge, 0.1);
    EXPECT_GT(wall, outerEdge);
    EXPECT_LT(open, 0.02);
    EXPECT_LT(openToo, 0.02);
    EXPECT_LT(boxTop, 0.02);
}
