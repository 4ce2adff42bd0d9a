// The command itself on eight render threads: a box on a floor whose shaders
// read both occlusion inputs, rendered through the real tile scheduler. In
// the thread sanitizer's build this is that build's ondle-render, so every
// ray cast, texture evaluation and occlusion draw of the plug-in and the
// host runs under the sanitizer, which ends the command (exit 66) on a race.
#include <gtest/gtest.h>

#include "hostsim/scene/mesh_builders.h"
#include "tests/e2e/cli_support.h"

using namespace clitest;

TEST(CliRenderConcurrency, OcclusionSceneRendersOnEightThreads) {
    TempDir dir;
    writeObj(dir / "box.obj", hostsim::makeBox({1, 1, 1}));
    writeText(dir / "floor.obj", "v -3 0 -3\nv -3 0 3\nv 3 0 3\nv 3 0 -3\nf 1 2 3 4\n");
    const std::string shader = R"json({ "server": "Ondle_NormalMap", "percentage": 80,
        "layers": [ { "type": "constant", "color": [0.5, 0.5, 1] },
                    { "type": "gradient", "input": "Ambient Occlusion (Low)", "opacity": 0.5,
                      "keys": [ { "value": 0, "color": [0.5, 0.5, 1] },
                                { "value": 1, "color": [0.9, 0.5, 0.6] } ] },
                    { "type": "gradient", "input": "Half Occlusion (Preview)", "opacity": 0.3 } ] })json";
    writeText(dir / "scene.json", R"({
  "camera": { "position": [0, 6, -6], "rotation": [0, 45, 0], "fov": 40, "width": 64, "height": 48 },
  "lights": [ { "name": "Key", "type": "distant", "rotation": [40, 30, 0] } ],
  "objects": [ { "name": "Box", "mesh": "box.obj", "position": [0, 0.5, 0] },
               { "name": "Floor", "mesh": "floor.obj" } ],
  "surfaces": [
    { "name": "Default", "object": "Box", "shaders": [ )" +
                                      shader + R"( ] },
    { "name": "Default", "object": "Floor", "shaders": [ )" +
                                      shader + R"( ] } ]
})");
    const CommandResult r = runRender(
        {"-q", "--threads", "8", "render", dir / "scene.json", "-o", dir / "out.png"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("ThreadSanitizer"), std::string::npos) << r.err;
    const Picture p = readPicture(dir / "out.png");
    ASSERT_EQ(p.width, 64);
    ASSERT_EQ(p.height, 48);
    int covered = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            covered += p.channels < 4 || p.at(x, y)[3] > 0.0f;
    EXPECT_GT(covered, 64 * 48 / 2); // the floor fills most of the view
}
