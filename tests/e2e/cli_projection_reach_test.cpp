// How far out a projection ray may start: a distance or a cage beyond what
// a single-precision ray can carry is refused with the largest that works
// (before, 1e19 aborted inside Embree and 1e10 missed every texel), that
// figure works, and a bake whose rays already start beyond the meshes does
// not advise a larger distance.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/cli_support.h"
#include "tests/e2e/projection_fixture.h"

using namespace clitest;

namespace {

std::string bakeScene(const std::string &lowMesh, const std::string &highMesh) {
    return R"({
  "objects": [ { "name": "Low", "mesh": ")" +
           lowMesh + R"(" }, { "name": "High", "mesh": ")" + highMesh + R"(" } ],
  "surfaces": [ { "name": "Default", "object": "Low", "smoothingAngle": 89.5,
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ] },
                { "name": "Default", "object": "High", "smoothingAngle": 89.5 } ] })";
}

// The tube's points scaled by `scale` away from its axis (x).
void writeCage(const TempDir &dir, const std::string &name, double scale) {
    std::ifstream in(dir / "cylinder.obj");
    std::ofstream out(dir / name);
    std::string line;
    while (std::getline(in, line)) {
        double x, y, z;
        if (std::sscanf(line.c_str(), "v %lf %lf %lf", &x, &y, &z) == 3) {
            char text[160];
            std::snprintf(text, sizeof text, "v %.9g %.9g %.9g", x, y * scale, z * scale);
            line = text;
        }
        out << line << "\n";
    }
}

} // namespace

TEST(CliProjectionReach, TooFarOutIsRefusedWithTheLargestThatWorks) {
    TempDir dir;
    ASSERT_TRUE(makeMeshes(dir, 0.25, "cylinder.obj cylinder_sculpt.obj"));
    writeText(dir / "bake.json", bakeScene("cylinder.obj", "cylinder_sculpt.obj"));
    writeCage(dir, "far_cage.obj", 1e30);
    const auto bake = [&](std::vector<std::string> extra, const std::string &out) {
        std::vector<std::string> args = {"bake",   dir / "bake.json", "--object", "Low",
                                         "--from", "High",            "--size",   "32",
                                         "-o",     dir / out};
        args.insert(args.end(), extra.begin(), extra.end());
        return runRender(args, dir);
    };
    const std::string largest = "the largest that works here is ";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--distance", "1e19"}, "the projection distance 1e+19 is too far out: " + largest},
        {{"--distance", "1e10"}, "the projection distance 1e+10 is too far out: " + largest},
        {{"--distance", "1200"}, "the projection distance 1200 is too far out: " + largest},
        {{"--cage", dir / "far_cage.obj"},
         "--cage " + dir / "far_cage.obj" + ": the cage's point 1 lies "},
    };
    std::string figure;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[1]);
        const CommandResult r = bake(c.args, "map.png");
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(largest), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "map.png"));
        const size_t at = r.err.find(largest);
        if (at != std::string::npos)
            figure = r.err.substr(at + largest.size(), r.err.find(' ', at + largest.size()) -
                                                           at - largest.size());
    }
    // The figure given (256 times the meshes' diagonal) works: no ray
    // misses, and the map is the default distance's within a tenth of a
    // degree.
    ASSERT_FALSE(figure.empty());
    const CommandResult atLargest = bake({"--distance", figure}, "largest.exr");
    ASSERT_EQ(atLargest.exitCode, 0) << atLargest.err;
    ASSERT_EQ(bake({}, "default.exr").exitCode, 0);
    EXPECT_NE((atLargest.out + atLargest.err).find("missed 0 of"), std::string::npos)
        << atLargest.out;
    const Picture far = readPicture(dir / "largest.exr"), near = readPicture(dir / "default.exr");
    ASSERT_EQ(far.width, 32);
    ASSERT_EQ(near.width, 32);
    double worst = 0.0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (near.at(x, y)[3] > 0.0f)
                worst = std::max(worst, angleBetween(decodeColour(far.at(x, y)),
                                                     decodeColour(near.at(x, y))));
    EXPECT_LT(worst, 0.1) << "degrees";
}

TEST(CliProjectionReach, ALargerDistanceIsAdvisedOnlyWhileShorterThanTheMeshes) {
    TempDir dir;
    // The sphere covers part of the tube's length: some rays meet nothing
    // however far out they start.
    ASSERT_TRUE(makeMeshes(dir, 0.25, "cylinder.obj sphere.obj"));
    writeText(dir / "bake.json", bakeScene("cylinder.obj", "sphere.obj"));
    struct Case {
        const char *distance;
        bool advised;
    };
    for (const Case &c : {Case{"0.001", true}, Case{"10", false}, Case{"1000", false}}) {
        SCOPED_TRACE(c.distance);
        const CommandResult r =
            runRender({"bake", dir / "bake.json", "--object", "Low", "--from", "High", "--size",
                       "32", "--distance", c.distance, "-o", dir / "map.png"},
                      dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string said = r.out + r.err;
        EXPECT_EQ(said.find("missed 0 of"), std::string::npos) << said;
        EXPECT_EQ(said.find("a larger --distance may reach them") != std::string::npos,
                  c.advised)
            << said;
        if (!c.advised) {
            EXPECT_NE(said.find("a larger --distance reaches nothing more"), std::string::npos)
                << said;
        }
    }
}
