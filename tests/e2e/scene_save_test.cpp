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

namespace {

// ondle-render run from `folder`, with paths as typed there.
CommandResult runIn(const std::string &folder, const std::vector<std::string> &args,
                    const TempDir &dir) {
    std::string cmd = "cd " + quote(folder) + " && exec " + quote(ONDLE_RENDER_PATH) +
                      " --module " + quote(ONDLE_MODULE_PATH);
    for (const std::string &a : args)
        cmd += " " + quote(a);
    const std::string line = "sh -c " + quote(cmd) + " >" + quote(dir / "stdout.txt") + " 2>" +
                             quote(dir / "stderr.txt") + " </dev/null";
    const int status = std::system(line.c_str());
    CommandResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = readText(dir / "stderr.txt");
    return r;
}

} // namespace

// The image files in a shader's saved data follow the same rule as the saved
// scene's own paths (absolute), so that the data finds its image from any
// folder even when no image of its name is listed any more.
TEST(SceneSave, ImagePathsInTheDataResolveFromAnyFolder) {
    TempDir dir;
    fs::create_directories(dir.path() / "scenes");
    fs::create_directories(dir.path() / "maps");
    fs::create_directories(dir.path() / "elsewhere");
    writeObj(dir / "scenes/strip.obj", strip(3));
    writeMap(dir / "maps/map.exr");
    std::string scene = kScene;
    scene.replace(scene.find("map.exr"), 7, "../maps/map.exr");
    writeText(dir / "scenes/scene.json", scene);

    // Typed relative to the working folder, as a user would.
    CommandResult r = runIn(
        dir.path().string(),
        {"-q", "--save", "elsewhere/saved.json", "render", "scenes/scene.json", "-o", "a.exr"},
        dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string saved = readText(dir / "elsewhere/saved.json");
    const std::string absolute = (dir.path() / "maps/map.exr").lexically_normal().string();
    const std::size_t data = saved.find("\"data\"");
    ASSERT_NE(data, std::string::npos);
    EXPECT_NE(saved.find(absolute, data), std::string::npos) << "the data holds the absolute path";
    EXPECT_EQ(saved.find("scenes/../maps"), std::string::npos);

    // The scene's image renamed: the data's own name finds nothing, so its
    // file is what the image is found by, from another folder.
    const std::size_t name = saved.find("\"name\": \"map\"");
    ASSERT_NE(name, std::string::npos);
    saved.replace(name, 13, "\"name\": \"renamed\"");
    writeText(dir / "elsewhere/saved.json", saved);
    r = runIn("/", {"-q", "render", dir / "elsewhere/saved.json", "-o", dir / "b.exr"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Picture a = readPicture(dir / "a.exr"), b = readPicture(dir / "b.exr");
    ASSERT_EQ(a.width, 48);
    EXPECT_EQ(a.pixels, b.pixels);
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
