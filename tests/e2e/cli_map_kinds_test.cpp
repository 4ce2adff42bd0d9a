// The common map kinds by name (`bake --map KIND`): each lands in 0..1 with
// the value a shape of known answer has, and the kinds no input measures are
// refused with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "hostsim/scene/mesh_builders.h"
#include "tests/e2e/cli_support.h"

using namespace clitest;

namespace {

std::string bakeScene(const std::string &mesh, const std::string &placement = "") {
    return R"({
  "objects": [ { "name": "Thing", "mesh": ")" +
           mesh + "\"" + placement + R"( } ],
  "surfaces": [ { "name": "Default", "object": "Thing", "smoothingAngle": 89.5,
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ] } ]
})";
}

// The covered texels' channel c, lowest and highest.
struct Span {
    double low = 1e30, high = -1e30;
    long texels = 0;
};

Span span(const Picture &p, int c) {
    Span s;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y)[3] > 0) {
                s.low = std::min<double>(s.low, p.at(x, y)[c]);
                s.high = std::max<double>(s.high, p.at(x, y)[c]);
                ++s.texels;
            }
    return s;
}

Picture bakeMap(const TempDir &dir, const std::string &kind, int size = 48) {
    const CommandResult r =
        runRender({"bake", dir / "scene.json", "--object", "Thing", "--size", std::to_string(size),
                   "--padding", "0", "--map", kind, "-o", dir / (kind + ".exr")},
                  dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("map " + kind), std::string::npos) << r.err;
    return readPicture(dir / (kind + ".exr"));
}

} // namespace

// From outside a sphere every direction is open, from inside none is; an
// ambient occlusion map shows the open share, white where all are open. (A
// few directions near the horizon of the smoothed normal meet the facets
// beside the spot: a few hundredths either way.)
// Its thickness is the diameter along every inward normal.
TEST(CliMapKinds, OcclusionAndThicknessOfASphereFromOutsideAndInside) {
    TempDir dir;
    hostsim::Mesh sphere = hostsim::makeUVSphere(48, 24, 1.0);
    writeObj(dir / "out.obj", sphere);
    for (hostsim::Polygon &p : sphere.polygons) {
        std::reverse(p.vertices.begin(), p.vertices.end());
        std::reverse(p.uvs.begin(), p.uvs.end());
    }
    writeObj(dir / "in.obj", sphere);
    struct Case {
        const char *mesh;
        double open;
    };
    for (const Case &c : {Case{"out.obj", 1.0}, Case{"in.obj", 0.0}}) {
        SCOPED_TRACE(c.mesh);
        writeText(dir / "scene.json", bakeScene(c.mesh));
        const Span ao = span(bakeMap(dir, "ao"), 0);
        ASSERT_GT(ao.texels, 1000);
        EXPECT_NEAR(ao.low, c.open, 0.05);
        EXPECT_NEAR(ao.high, c.open, 0.05);
    }
    // Outward faces: the inward ray crosses the sphere; the map divides by
    // the diagonal of its box, 2 * sqrt(3).
    writeText(dir / "scene.json", bakeScene("out.obj", R"(, "position": [3, -1, 2])"));
    const Picture thickness = bakeMap(dir, "thickness");
    for (int c = 0; c < 3; ++c) {
        const Span s = span(thickness, c);
        EXPECT_NEAR(s.low, 1 / std::sqrt(3.0), 0.004) << c;
        EXPECT_NEAR(s.high, 1 / std::sqrt(3.0), 0.004) << c;
    }
}

// A plane z = x / 2 over 0 <= x, y <= 2, placed away from the origin, with
// UVs (x, y) / 2: its position map is (u, v, u), each axis over the box.
TEST(CliMapKinds, PositionMapIsThePointInTheObjectsBoxPerAxis) {
    TempDir dir;
    writeText(dir / "plane.obj", "v 0 0 0\nv 2 0 1\nv 2 2 1\nv 0 2 0\n"
                                 "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n");
    writeText(dir / "scene.json", bakeScene("plane.obj", R"(, "position": [5, -3, 7])"));
    const int size = 32;
    const Picture map = bakeMap(dir, "position", size);
    ASSERT_EQ(map.width, size);
    long covered = 0;
    double worst = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float *t = map.at(x, y);
            if (t[3] == 0)
                continue;
            ++covered;
            const double u = (x + 0.5) / size, v = 1 - (y + 0.5) / size;
            worst =
                std::max({worst, std::fabs(t[0] - u), std::fabs(t[1] - v), std::fabs(t[2] - u)});
        }
    EXPECT_EQ(covered, size * size);
    EXPECT_LT(worst, 1e-5);
}

// On a shape with grooves each kind spreads over part of 0..1 and no further.
TEST(CliMapKinds, EveryKindStaysWithinZeroToOneOnAGroovedShape) {
    TempDir dir;
    // A sphere with bumps and dents: hollows that occlude.
    hostsim::Mesh bumpy = hostsim::makeUVSphere(24, 12, 1.0);
    for (size_t i = 0; i < bumpy.basePositions.size(); ++i) {
        auto &p = bumpy.basePositions[i];
        const float bump = 1 + 0.3f * std::sin(6 * p[0]) * std::sin(6 * p[2]);
        p = {p[0] * bump, p[1] * bump, p[2] * bump};
    }
    writeObj(dir / "bumpy.obj", bumpy);
    writeText(dir / "scene.json", bakeScene("bumpy.obj"));
    for (const char *kind : {"ao", "thickness", "position"}) {
        SCOPED_TRACE(kind);
        const Picture map = bakeMap(dir, kind);
        for (int c = 0; c < 3; ++c) {
            const Span s = span(map, c);
            EXPECT_GE(s.low, 0.0);
            EXPECT_LE(s.high, 1.0);
            EXPECT_GT(s.high - s.low, 0.05) << "channel " << c;
        }
    }
}

TEST(CliMapKinds, KindsWithoutAnInputAndMixedRequestsAreRefused) {
    TempDir dir;
    writeObj(dir / "ball.obj", hostsim::makeUVSphere(8, 4, 1.0));
    writeText(dir / "scene.json", bakeScene("ball.obj"));
    struct Case {
        std::vector<std::string> options;
        const char *message;
    };
    const Case cases[] = {
        {{"--map", "curvature"}, "no gradient input measures curvature"},
        {{"--map", "height"}, "no gradient input measures height"},
        {{"--map", "cavity"}, "unknown map kind \"cavity\""},
        {{"--map", "ao", "--pass", "input", "--input", "Bump"}, "--map chooses the pass"},
        {{"--map", "ao", "--from", "Thing"}, "--from belongs to normal maps"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"bake", dir / "scene.json", "--object", "Thing",
                                         "-o",   dir / "map.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CommandResult r = runRender(args, dir);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "map.png"));
    }
}
