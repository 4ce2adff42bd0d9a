// ondle-render --save: the scene written with every shader's saved data in
// place of its settings renders the same, pixel for pixel, wherever the new
// file is put.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <nlohmann/json.hpp>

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

// The scene above in `dir`: a strip of `quads` quads and the map it names.
void writeStripScene(const TempDir &dir, int quads) {
    writeObj(dir / "strip.obj", strip(quads));
    writeMap(dir / "map.exr");
    writeText(dir / "scene.json", kScene);
}

} // namespace

TEST(SceneSave, SavedSceneRendersTheSameFromAnotherFolder) {
    TempDir dir;
    writeStripScene(dir, 3);
    fs::create_directories(dir.path() / "elsewhere");
    const std::string saved = dir / "elsewhere/saved.json";

    CommandResult r =
        runRender({"-q", "--save", saved, "render", dir / "scene.json", "-o", dir / "a.exr"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string text = readText(saved);
    EXPECT_NE(text.find("\"data\""), std::string::npos);
    EXPECT_EQ(text.find("\"layers\""), std::string::npos); // the data replaced the settings
    EXPECT_EQ(text.find("\"percentage\""), std::string::npos);

    // Read whole, the image record of a map already in the scene included:
    // no warning, and --strict passes.
    r = runRender({"-q", "--strict", "render", saved, "-o", dir / "b.exr"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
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

TEST(SceneSave, DamagedSavedDataGivesOneWarningOrFailsUnderStrict) {
    TempDir dir;
    writeStripScene(dir, 3);
    CommandResult r = runRender(
        {"-q", "--save", dir / "saved.json", "render", dir / "scene.json", "-o", dir / "a.exr"},
        dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json saved = nlohmann::json::parse(readText(dir / "saved.json"));
    const std::string data = saved["surfaces"][0]["shaders"][0]["data"];

    struct Case {
        const char *what;
        std::string from, to; // the damage: the first `from` becomes `to`
        const char *problem;  // what the data holds, before its first byte
        std::string at; // the first byte named: where this first occurs in the damaged data
        bool skipped;   // a skip told exactly, or a place from which data may be lost
    };
    const std::vector<Case> cases = {
        {"the instance's version word", "256\n{ PluginDataLib", "257\n{ PluginDataLib",
         "data after its end, bytes ", "{ PluginDataLib", true},
        {"the parameter's version word", "{ Vparam\n      256", "{ Vparam\n      257",
         "data that its block \"Vparam\" holds beyond what was read, bytes ", "{ HostVParam",
         true},
        {"a block's token", "{ Vparam", "{ Vparaz",
         "a block \"Vparaz\" that it does not read, bytes ", "{ Vparaz", true},
        {"an entry's name", "\"normal_map\"", "\"normal_mao\"",
         "data that its block \"PluginDataParam\" holds beyond what was read, bytes ", "{ Vparam",
         true},
        {"a number of the host's record", "{ HostTexture\n          1",
         "{ HostTexture\n          1x", "a malformed block at byte ", "1x", false},
        {"the end cut off", data.substr(data.find("{ ImageRef\n")), "", "a truncated block at byte ",
         "{ Vparam", false}, // the innermost block left open
        {"all cut off but the version word", data, "256", "data cut short at byte ", "256",
         false},
    };
    for (const Case &c : cases) {
        std::string damaged = data;
        const std::size_t at = damaged.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.what;
        damaged.replace(at, c.from.size(), c.to);
        nlohmann::json scene = saved;
        scene["surfaces"][0]["shaders"][0]["data"] = damaged;
        writeText(dir / "damaged.json", scene.dump(1));
        const std::string where = dir / "damaged.json";

        r = runRender({"-q", "render", where, "-o", dir / "b.exr"}, dir);
        EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
        const std::string expected =
            "ondle-render: warning: " + where +
            ": surfaces[0].shaders[0].data: the saved data of shader \"Ondle_NormalMap\" on "
            "surface \"Default\" of object \"Strip\" holds " +
            c.problem + std::to_string(damaged.find(c.at));
        // A skip says which bytes were skipped, and nothing of the rest lost.
        const std::string tail = c.skipped
                                     ? ", which was skipped\n"
                                     : "; what it stores from there on may have been ignored\n";
        EXPECT_EQ(r.err.substr(0, expected.size()), expected) << c.what;
        ASSERT_GE(r.err.size(), tail.size()) << c.what;
        EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what; // one line, nothing from the plug-in

        fs::remove(dir / "c.exr");
        r = runRender({"-q", "--strict", "render", where, "-o", dir / "c.exr"}, dir);
        EXPECT_EQ(r.exitCode, 1) << c.what;
        EXPECT_NE(r.err.find(c.problem), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / "c.exr")) << c.what;
    }
}

TEST(SceneSave, AJsonErrorInsideDataQuotesOnlyTheTextBeforeIt) {
    TempDir dir;
    writeStripScene(dir, 1);
    CommandResult r = runRender(
        {"-q", "--save", dir / "saved.json", "render", dir / "scene.json", "-o", dir / "a.exr"},
        dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A bad escape near the end of a data string of some thousand characters.
    std::string text = readText(dir / "saved.json");
    const std::size_t at = text.find("{ HostImage");
    ASSERT_NE(at, std::string::npos);
    text.insert(at + 2, "\\q");
    writeText(dir / "bad.json", text);
    r = runRender({"-q", "render", dir / "bad.json", "-o", dir / "b.exr"}, dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("bad JSON"), std::string::npos) << r.err;
    EXPECT_LT(r.err.size(), 300u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err; // one line
    const std::string tail = "{ \\q'\n";
    ASSERT_GT(r.err.size(), tail.size());
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err; // up to the error
    EXPECT_NE(r.err.find("last read: '..."), std::string::npos) << r.err;
}
