// The main job through the command line: a bent cylinder rendered with the
// object-space map baked from its rest pose shades with its own deformed
// normals, which the host's renderer gives without any shader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/e2e/cli_support.h"

using namespace clitest;

namespace {

// An open tube along x, radius 0.5, from x = -2 to 2, facing outwards, with
// u along the tube and v around it.
hostsim::Mesh tube(int segments, int rings) {
    // Vertices are stored ring by ring: ring j, segment i is at j * segments + i. There is one
    // more ring of vertices than of quads, but no second set where the tube closes: tube(32, 24)
    // has 25 * 32 = 800 vertices and 24 * 32 = 768 quads.
    hostsim::Mesh m;
    const double pi = 3.14159265358979323846;
    for (int j = 0; j <= rings; ++j)
        for (int i = 0; i < segments; ++i) {
            const double a = 2 * pi * i / segments;
            m.basePositions.push_back({static_cast<float>(-2.0 + 4.0 * j / rings),
                                       static_cast<float>(0.5 * std::cos(a)),
                                       static_cast<float>(0.5 * std::sin(a))});
        }
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i) {
            // The last quad of a ring shares the vertices of segment 0, which leaves no open edge
            // along the tube.
            const int i1 = (i + 1) % segments;
            hostsim::Polygon p;
            p.surface = "Default";
            // The order decides which way the face looks: at i = 0 the first edge runs roughly
            // towards +z and the second along +x, and their cross product is about +y, away from
            // the axis.
            p.vertices = {j * segments + i, j * segments + i1, (j + 1) * segments + i1,
                          (j + 1) * segments + i};
            const float u0 = static_cast<float>(j) / rings, u1 = static_cast<float>(j + 1) / rings;
            // v1 comes from i + 1, not from i1: the last quad must end at v = 1. With the wrapped
            // index it would run from 31/32 back to 0 and squeeze nearly the whole map into one
            // strip.
            const float v0 = static_cast<float>(i) / segments,
                        v1 = static_cast<float>(i + 1) / segments;
            p.uvs = {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};
            m.polygons.push_back(p);
        }
    return m;
}

// A fragment of a JSON object, hence the trailing comma. The plain and the mapped scene share it,
// so their pixels can be compared one to one.
const char *kView = R"("camera": { "position": [3, 3, -4], "rotation": [-34, 26, 0], "fov": 40,
              "width": 240, "height": 160 },
  "lights": [ { "type": "distant", "rotation": [35, 30, 0] } ],)";

// An empty shader string leaves the surface with an empty shader list. The scene names both maps
// either way, so map8.png and map16.png must be baked before even the plain scene is rendered.
std::string bentScene(const std::string &shader) {
    return std::string("{\n  ") + kView + R"(
  "images": [ { "name": "map8", "file": "map8.png" }, { "name": "map16", "file": "map16.png" } ],
  "objects": [ { "name": "Tube", "mesh": "tube.obj", "position": [0.3, -0.2, 0.5],
                 "rotation": [10, 0, 20], "deformed": { "deformer": "bend", "angle": 90 } } ],
  "surfaces": [ { "name": "Default", "object": "Tube", "smoothingAngle": 89.5,
                  "shaders": [ )" +
           shader + R"( ] } ]
})";
}

// Angles between the normal passes of two renders over the covered pixels, sorted.
std::vector<double> normalAngles(const Picture &a, const Picture &b) {
    std::vector<double> angles;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            // b sets the range of pixels and a is read at the same places, so both need the same
            // size and a fourth channel, the coverage.
            const float *pa = a.at(x, y), *pb = b.at(x, y);
            EXPECT_EQ(pa[3], pb[3]) << "coverage differs at " << x << "," << y;
            if (pb[3] > 0.0f)
                angles.push_back(angleBetween(decodeColour(pa), decodeColour(pb)));
        }
    std::sort(angles.begin(), angles.end());
    return angles;
}

} // namespace

TEST(CliRender, BentTubeWithItsRestPoseMapShadesWithItsDeformedNormals) {
    TempDir dir;
    writeObj(dir / "tube.obj", tube(32, 24));
    writeText(dir / "bake.json", R"({
  "objects": [ { "name": "Tube", "mesh": "tube.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Tube", "smoothingAngle": 89.5,
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ] } ]
})");
    for (const char *depth : {"8", "16"}) {
        const CommandResult r =
            runRender({"-q", "bake", dir / "bake.json", "--object", "Tube", "--size", "256",
                       "--depth", depth, "-o", dir / ("map" + std::string(depth) + ".png")},
                      dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    writeText(dir / "plain.json", bentScene(""));
    CommandResult r = runRender(
        {"-q", "render", dir / "plain.json", "--pass", "normal", "-o", dir / "plain.exr"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Picture plain = readPicture(dir / "plain.exr");
    // readPicture gives width 0 for a file it can't open, so this also stops the test before an
    // empty picture is compared.
    ASSERT_EQ(plain.width, 240);

    struct Case {
        const char *name;
        const char *layer;
        double maxMean, maxP95, minMean;
    };
    // No angle exceeds 180 degrees, so for the flat map it is the minimum that does the work; for
    // the two baked maps it is the upper bounds.
    const Case cases[] = {
        {"16-bit map", R"({ "type": "image", "image": "map16" })", 0.5, 1.0, 0.0},
        {"8-bit map", R"({ "type": "image", "image": "map8" })", 1.0, 2.0, 0.0},
        // A map that says "object +z" everywhere must visibly change the
        // shading: the normals above really come from the map.
        {"flat map", R"({ "type": "constant", "color": [0.5, 0.5, 1.0] })", 180.0, 180.0, 20.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scene = bentScene(std::string(R"({ "server": "Ondle_NormalMap",
                  "mode": "Do normal mapping", "percentage": 100, "layers": [ )") +
                                            c.layer + " ] }");
        writeText(dir / "mapped.json", scene);
        r = runRender(
            {"-q", "render", dir / "mapped.json", "--pass", "normal", "-o", dir / "mapped.exr"},
            dir);
        // Each case writes over the same two files, so a failed render must stop here, or the
        // picture of the case before could be measured again.
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<double> angles = normalAngles(readPicture(dir / "mapped.exr"), plain);
        ASSERT_GT(angles.size(), 2000u) << "the tube should cover a good part of the image";
        double mean = 0.0;
        for (double a : angles)
            mean += a;
        mean /= static_cast<double>(angles.size());
        // Relies on the ascending order from normalAngles: with 2001 angles the index is 2001 * 95
        // / 100 = 1900.
        const double p95 = angles[angles.size() * 95 / 100];
        RecordProperty(std::string(c.name) + " mean_degrees", std::to_string(mean));
        RecordProperty(std::string(c.name) + " p95_degrees", std::to_string(p95));
        std::printf("bent tube, %s: %zu covered pixels, mean %.3f deg, 95th percentile %.3f deg\n",
                    c.name, angles.size(), mean, p95);
        EXPECT_LT(mean, c.maxMean);
        EXPECT_LT(p95, c.maxP95);
        EXPECT_GE(mean, c.minMean);
    }
}
