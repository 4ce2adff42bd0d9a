// The panel command: a shader's panel as the module describes it, for a new
// instance and for the instances of a scene after the scene's settings went
// through that same panel and the host's parameter functions.
#include <gtest/gtest.h>

#include "tests/e2e/cli_support.h"

using namespace clitest;

TEST(CliPanel, NewInstanceAndSceneInstancesShowTheirSettings) {
    TempDir dir;
    CommandResult r = runRender({"panel"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Ondle's Normal-Map Shader version 0.28 Options"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Do normal mapping"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("100 %"), std::string::npos) << r.out;

    writeText(dir / "quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
    writeText(dir / "scene.json", R"({
  "objects": [ { "name": "Quad", "mesh": "quad.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Quad",
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map",
                                 "percentage": 40,
                                 "layers": [ { "type": "constant", "color": [1, 0, 0] } ] } ] } ]
})");
    r = runRender({"panel", dir / "scene.json"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("on surface \"Default\" of Quad"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Mode: [iPopChoice] Create normal map"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("40 %"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(texture)"), std::string::npos) << r.out;

    r = runRender({"panel", "--server", "Other"}, dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the module offers no shader \"Other\""), std::string::npos) << r.err;
}
