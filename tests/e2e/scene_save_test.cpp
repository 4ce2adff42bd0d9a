// ondle-render --save: the scene written with every shader's saved data in
// place of its settings renders the same, pixel for pixel, wherever the new
// file is put.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <string>
#include <vector>

#include "tests/e2e/cli_support.h"

using namespace clitest;

namespace {

// A strip of quads in the plane z = 0 facing the camera, with UVs.
hostsim::Mesh strip(int quads) {
    hostsim::Mesh m;
    for (int i = 0; i <= quads; ++i) {
        m.basePositions.push_back({static_cast<float>(i), 0.0f, 0.0f});
        m.basePositions.push_back({static_cast<float>(i), 1.0f, 0.0f});
    }
    for (int i = 0; i < quads; ++i) {
        hostsim::Polygon p;
        p.surface = "Default";
        p.vertices = {2 * i + 1, 2 * i + 3, 2 * i + 2, 2 * i};
        const float u0 = static_cast<float>(i) / quads, u1 = static_cast<float>(i + 1) / quads;
        p.uvs = {{u0, 1.0f}, {u1, 1.0f}, {u1, 0.0f}, {u0, 0.0f}};
        m.polygons.push_back(p);
    }
    return m;
}

// A 2 x 2 map of four different tilted normals.
void writeMap(const std::string &path) {
    const std::vector<float> rgb = {0.5f, 0.5f, 1.0f, 0.8f, 0.5f, 0.9f,
                                    0.5f, 0.2f, 0.9f, 0.3f, 0.6f, 0.9f};
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->open(path, OIIO::ImageSpec(2, 2, 3, OIIO::TypeDesc::FLOAT)));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, rgb.data()));
    out->close();
}

const char *kScene = R"({
  "camera": { "position": [1.5, 0.5, -3], "fov": 40, "width": 48, "height": 32 },
  "lights": [ { "name": "Key", "type": "distant", "rotation": [30, 20, 0] } ],
  "images": [ { "name": "map", "file": "map.exr" } ],
  "objects": [ { "name": "Strip", "mesh": "strip.obj" } ],
  "surfaces": [
    { "name": "Default", "object": "Strip", "smoothingAngle": 60,
      "shaders": [ { "server": "Ondle_NormalMap", "mode": "Do normal mapping", "percentage": 70,
                     "layers": [ { "type": "constant", "color": [0.6, 0.5, 0.9] },
                                 { "type": "image", "image": "map", "projection": "uv",
                                   "opacity": 0.8 } ] } ] }
  ]
})";

} // namespace

TEST(SceneSave, SavedSceneRendersTheSameFromAnotherFolder) {
    TempDir dir;
    writeObj(dir / "strip.obj", strip(3));
    writeMap(dir / "map.exr");
    writeText(dir / "scene.json", kScene);
    fs::create_directories(dir.path() / "elsewhere");
    const std::string saved = dir / "elsewhere/saved.json";

    CommandResult r =
        runRender({"-q", "--save", saved, "render", dir / "scene.json", "-o", dir / "a.exr"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string text = readText(saved);
    EXPECT_NE(text.find("\"data\""), std::string::npos);
    EXPECT_EQ(text.find("\"layers\""), std::string::npos); // the data replaced the settings
    EXPECT_EQ(text.find("\"percentage\""), std::string::npos);

    r = runRender({"-q", "render", saved, "-o", dir / "b.exr"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Picture a = readPicture(dir / "a.exr"), b = readPicture(dir / "b.exr");
    ASSERT_EQ(a.width, 48);
    ASSERT_EQ(b.width, a.width);
    ASSERT_EQ(b.height, a.height);
    EXPECT_EQ(a.pixels, b.pixels);
    // The mapped normals did something: not every pixel is the same.
    bool varied = false;
    for (std::size_t i = a.channels; i < a.pixels.size(); ++i)
        varied = varied || a.pixels[i] != a.pixels[i % a.channels];
    EXPECT_TRUE(varied);

    // Saving the saved scene again writes the same data.
    r = runRender({"-q", "--save", dir / "again.json", "render", saved, "-o", dir / "c.exr"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readText(dir / "again.json"), text);
}

TEST(SceneSave, DataTogetherWithSettingsIsRefused) {
    TempDir dir;
    writeObj(dir / "strip.obj", strip(1));
    writeText(dir / "scene.json", R"({
  "objects": [ { "name": "Strip", "mesh": "strip.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Strip",
    "shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map", "data": "256" } ] } ]
})");
    const CommandResult r =
        runRender({"-q", "render", dir / "scene.json", "-o", dir / "a.png"}, dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("surfaces[0].shaders[0].data"), std::string::npos) << r.err;
}
