// Frame ranges through the command line: keyed values posed at every
// frame's time, each frame one host time for the shaders and the gradient
// inputs, and a range that gives the same files however it is split.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hostsim/io/frame_preview.h"
#include "hostsim/scene/mesh_builders.h"
#include "tests/e2e/cli_support.h"

using namespace clitest;

namespace {

const std::string kTube = std::string(ONDLE_SOURCE_DIR) + "/examples/cylinder.obj";

std::string frameName(const TempDir &dir, const std::string &prefix, int frame) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", frame);
    return dir / (prefix + number + ".png");
}

// The tube with its baked map, bending and moving as `angle` and `x` say
// (each a number or a list of keys), at `frame` when rendered alone.
// Besides the map the texture has a layer driven by the distance to the
// tube's own origin, which the item cache of the frame's time answers.
std::string tubeScene(const std::string &angle, const std::string &x,
                      const std::string &percentage = "100", int frame = 0) {
    return R"({
  "fps": 24, "frame": )" +
           std::to_string(frame) + R"(,
  "camera": { "position": [-0.35, 4.91, -2.44], "rotation": [0, 55, 0], "fov": 38,
              "width": 96, "height": 54 },
  "lights": [ { "type": "distant", "rotation": [35, 30, 0] } ],
  "images": [ { "name": "map", "file": "map.png" } ],
  "objects": [ { "name": "Tube", "mesh": ")" +
           kTube + R"(", "position": [)" + x + R"(, 0, 0],
                 "deformed": { "deformer": "bend", "angle": )" +
           angle + R"( } } ],
  "surfaces": [ { "name": "Default", "object": "Tube", "smoothingAngle": 89.5,
                  "specular": 0.3, "glossiness": 0.5,
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Do normal mapping",
                                 "percentage": )" +
           percentage + R"(,
                                 "layers": [ { "type": "image", "image": "map" },
                                             { "type": "gradient", "input": "Distance to Object",
                                               "opacity": 0.3,
                                               "keys": [ { "value": 0, "color": [0.5, 0.5, 1] },
                                                         { "value": 3, "color": [1, 0.5, 0.5] } ]
                                             } ] } ] } ]
})";
}

void bakeTubeMap(const TempDir &dir) {
    writeText(dir / "bake.json", R"({
  "objects": [ { "name": "Tube", "mesh": ")" +
                                     kTube + R"(" } ],
  "surfaces": [ { "name": "Default", "object": "Tube", "smoothingAngle": 89.5,
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ] } ]
})");
    const CommandResult r = runRender({"-q", "bake", dir / "bake.json", "--object", "Tube",
                                       "--size", "128", "-o", dir / "map.png"},
                                      dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

const char *kBend = R"([ { "frame": 0, "value": 0 }, { "frame": 24, "value": 90 } ])";
const char *kSlide = R"([ { "frame": 0, "value": -0.5 }, { "frame": 24, "value": 0.5 } ])";

} // namespace

TEST(CliFrames, BendOverTwentyFourFramesMatchesSingleFrameRendersBitForBit) {
    TempDir dir;
    bakeTubeMap(dir);
    writeText(dir / "anim.json", tubeScene(kBend, kSlide));
    CommandResult r = runRender(
        {"render", dir / "anim.json", "--frames", "0-24", "-o", dir / "range_##.png"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Progress over the range: a line per frame as it is written.
    EXPECT_NE(r.err.find("frame 24 (25 of 25): " + frameName(dir, "range_", 24)), std::string::npos)
        << r.err;

    // Each frame against the same scene rendered alone at that frame, in a
    // process of its own: nothing of one frame leaks into the next.
    for (int k = 0; k <= 24; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        writeText(dir / "single.json", tubeScene(kBend, kSlide, "100", k));
        r = runRender({"-q", "render", dir / "single.json", "-o", dir / "single.png"}, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string frame = readText(frameName(dir, "range_", k));
        ASSERT_FALSE(frame.empty());
        EXPECT_TRUE(frame == readText(dir / "single.png"));
        if (k > 0) {
            EXPECT_FALSE(frame == readText(frameName(dir, "range_", k - 1)))
                << "the tube should move from frame to frame";
        }
    }

    // Where the keys reach a value exactly, the frame is that value written
    // out as a constant.
    struct Exact {
        int frame;
        const char *angle, *x;
    };
    for (const Exact &e : {Exact{0, "0", "-0.5"}, Exact{12, "45", "0"}, Exact{24, "90", "0.5"}}) {
        SCOPED_TRACE("constant scene of frame " + std::to_string(e.frame));
        writeText(dir / "constant.json", tubeScene(e.angle, e.x));
        r = runRender({"-q", "render", dir / "constant.json", "-o", dir / "constant.png"}, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(readText(frameName(dir, "range_", e.frame)) == readText(dir / "constant.png"));
    }
}

TEST(CliFrames, TwoProcessesRenderingHalvesWriteTheFilesOfOne) {
    TempDir dir;
    bakeTubeMap(dir);
    writeText(dir / "anim.json", tubeScene(kBend, kSlide));
    CommandResult r = runRender(
        {"-q", "render", dir / "anim.json", "--frames", "0-11", "-o", dir / "one_##.png"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // The halves at the same time, as a job scheduler would run them.
    const std::string base = quote(ONDLE_RENDER_PATH) + " -q --module " + quote(ONDLE_MODULE_PATH) +
                             " render " + quote(dir / "anim.json") + " -o " +
                             quote(dir / "split_##.png") + " --frames ";
    const std::string both =
        "(" + base + "0-5 & " + base + "6-11:1 & wait) 2>" + quote(dir / "split.err");
    ASSERT_EQ(std::system(both.c_str()), 0) << readText(dir / "split.err");
    for (int k = 0; k <= 11; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const std::string one = readText(frameName(dir, "one_", k));
        ASSERT_FALSE(one.empty());
        EXPECT_TRUE(one == readText(frameName(dir, "split_", k)));
    }
}

TEST(CliFrames, PercentageEnvelopeTakesEffectAtEveryFrame) {
    TempDir dir;
    bakeTubeMap(dir);
    writeText(
        dir / "anim.json",
        tubeScene("60", "0", R"([ { "frame": 0, "value": 0 }, { "frame": 4, "value": 100 } ])"));
    CommandResult r = runRender({"-q", "render", dir / "anim.json", "--frames", "0-4:2", "--pass",
                                 "normal", "-o", dir / "pct_##.png"},
                                dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Frame 2 of 0..4 lies halfway between the keys.
    struct Case {
        int frame;
        const char *percentage;
    };
    for (const Case &c : {Case{0, "0"}, Case{2, "50"}, Case{4, "100"}}) {
        SCOPED_TRACE(std::string("percentage ") + c.percentage);
        writeText(dir / "constant.json", tubeScene("60", "0", c.percentage));
        r = runRender(
            {"-q", "render", dir / "constant.json", "--pass", "normal", "-o", dir / "constant.png"},
            dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(readText(frameName(dir, "pct_", c.frame)) == readText(dir / "constant.png"));
    }
    EXPECT_FALSE(readText(frameName(dir, "pct_", 0)) == readText(frameName(dir, "pct_", 4)));
}

// ---- gradient inputs over frames: seen from straight above a floor ----------

namespace {

constexpr int kSize = 120;
constexpr double kHalfWidth = 3.6397023426620234; // 10 * tan(20 degrees): the floor seen

int columnOf(double x) {
    return static_cast<int>((x / kHalfWidth + 1.0) / 2.0 * kSize);
}
int rowOf(double z) {
    return static_cast<int>((1.0 - z / kHalfWidth) / 2.0 * kSize);
}

// Mean grey of a 3 x 3 window around the pixel that shows floor point (x, z).
double greyAt(const Picture &p, double x, double z) {
    double sum = 0.0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += p.at(columnOf(x) + dx, rowOf(z) + dy)[0];
    return sum / 9.0;
}

std::string floorScene(const std::string &boxX, const std::string &floorX) {
    return R"({
  "camera": { "position": [0, 10, 0], "rotation": [0, 90, 0], "fov": 40,
              "width": 120, "height": 120 },
  "objects": [ { "name": "Box", "mesh": "box.obj", "position": [)" +
           boxX + R"(, 0.5, 0] },
               { "name": "Floor", "mesh": "floor.obj", "position": [)" +
           floorX + R"(, 0, 0] } ],
  "surfaces": [
    { "name": "Default", "object": "Box", "shaders": [ { "server": "Ondle_NormalMap" } ] },
    { "name": "Default", "object": "Floor", "shaders": [ { "server": "Ondle_NormalMap" } ] } ]
})";
}

void writeFloorMeshes(const TempDir &dir) {
    writeObj(dir / "box.obj", hostsim::makeBox({1, 1, 1}));
    writeText(dir / "floor.obj", "v -6 0 -4\nv -6 0 4\nv 6 0 4\nv 6 0 -4\nf 1 2 3 4\n");
}

} // namespace

TEST(CliFrames, OcclusionFollowsABoxMovingOverTheFloor) {
    TempDir dir;
    writeFloorMeshes(dir);
    // The box slides from x = -1.5 at frame 0 to x = 1.5 at frame 2.
    writeText(
        dir / "anim.json",
        floorScene(R"([ { "frame": 0, "value": -1.5 }, { "frame": 2, "value": 1.5 } ])", "0"));
    const CommandResult r =
        runRender({"-q", "render", dir / "anim.json", "--frames", "0-2:2", "--pass", "input",
                   "--input", "Ambient Occlusion (Low)", "--depth", "16", "-o", dir / "ao_##.png"},
                  dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Picture first = readPicture(frameName(dir, "ao_", 0));
    const Picture last = readPicture(frameName(dir, "ao_", 2));
    ASSERT_EQ(first.width, kSize);
    ASSERT_EQ(last.width, kSize);
    // The floor in the corner along the box's wall that faces the camera's
    // axis is occluded at the frame where the box stands there, and nearly
    // open at the other, when the box is three units away.
    const double leftCorner = -1.5 + 0.58, rightCorner = 1.5 - 0.58;
    EXPECT_GT(greyAt(first, leftCorner, 0.0), 0.2);
    EXPECT_LT(greyAt(last, leftCorner, 0.0), 0.08);
    EXPECT_GT(greyAt(last, rightCorner, 0.0), 0.2);
    EXPECT_LT(greyAt(first, rightCorner, 0.0), 0.08);
}

TEST(CliFrames, ItemCacheOfEachFrameHoldsTheObjectWhereItIs) {
    TempDir dir;
    writeFloorMeshes(dir);
    // The floor slides under a box that stays; the distance from each floor
    // spot to the floor's own origin comes from the frame's item cache.
    writeText(
        dir / "anim.json",
        floorScene("-5", R"([ { "frame": 0, "value": -1 }, { "frame": 10, "value": 1.5 } ])"));
    const CommandResult r =
        runRender({"-q", "render", dir / "anim.json", "--frames", "0-10:5", "--pass", "input",
                   "--input", "Distance to Object", "-o", dir / "dist_##.exr"},
                  dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const auto &[frame, originX] : {std::pair{0, -1.0}, {5, 0.25}, {10, 1.5}}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        char name[16];
        std::snprintf(name, sizeof name, "dist_%02d.exr", frame);
        const Picture p = readPicture(dir / name);
        ASSERT_EQ(p.width, kSize);
        // Distances 0..10 are shown as 0..1: each floor spot reads its
        // distance to where the floor's origin is at this frame.
        for (const double x : {-2.0, 0.0, 2.5})
            for (const double z : {-2.0, 1.0}) {
                const double px = (columnOf(x) + 0.5) / kSize * 2.0 - 1.0;
                const double pz = 1.0 - (rowOf(z) + 0.5) / kSize * 2.0;
                const double expected =
                    std::hypot(px * kHalfWidth - originX, pz * kHalfWidth) / 10.0;
                EXPECT_NEAR(p.at(columnOf(x), rowOf(z))[0], expected, 2e-3)
                    << "at " << x << ", " << z;
            }
    }
}

TEST(CliFrames, PreviewAndSheetShowTheRangeRendered) {
    TempDir dir;
    writeFloorMeshes(dir);
    writeText(
        dir / "anim.json",
        floorScene(R"([ { "frame": 0, "value": -1.5 }, { "frame": 8, "value": 1.5 } ])", "0"));
    std::vector<std::string> args = {"-q",          "render", dir / "anim.json",
                                     "--frames",    "0-8:4",  "--sheet",
                                     dir / "s.png", "-o",     dir / "f_#.png"};
    const bool gif = hostsim::animatedGifWritable();
    if (gif) {
        args.push_back("--preview");
        args.push_back(dir / "p.gif");
    }
    const CommandResult r = runRender(args, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // Three frames of 120 x 120 in one row, 4 pixels apart and around.
    const Picture sheet = readPicture(dir / "s.png");
    EXPECT_EQ(sheet.width, 4 + 3 * (kSize + 4));
    EXPECT_EQ(sheet.height, 4 + kSize + 4);
    for (int k = 0; k < 3; ++k) {
        const Picture frame = readPicture(dir / ("f_" + std::to_string(4 * k) + ".png"));
        ASSERT_EQ(frame.width, kSize);
        const int x = kSize / 3, y = kSize / 2; // on the floor, left of the middle
        EXPECT_NEAR(sheet.at(4 + k * (kSize + 4) + x, 4 + y)[0], frame.at(x, y)[0], 1.0 / 255);
    }
    if (!gif)
        GTEST_SKIP() << "this OpenImageIO writes no GIF";
    auto in = OIIO::ImageInput::open(dir / "p.gif");
    ASSERT_TRUE(in);
    int frames = 0;
    while (in->seek_subimage(frames, 0)) {
        EXPECT_EQ(in->spec().width, kSize);
        EXPECT_EQ(in->spec().height, kSize);
        ++frames;
    }
    EXPECT_EQ(frames, 3);
}
