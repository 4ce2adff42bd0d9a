// The image module (ondle_imageio.so), and with it OpenImageIO, is loaded
// only when an image other than a PNG must be read or an animated preview or
// contact sheet made: `info`, a render that writes PNG and one that reads a
// PNG texture load neither; with the module missing, a render that needs no
// module still runs, and one that needs it fails clearly before it writes
// anything.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/cli_support.h"

using namespace clitest;

namespace {

const char *kPlainScene = R"({
  "camera": { "position": [0, 0, -4], "fov": 40, "width": 16, "height": 9 },
  "lights": [ { "name": "Key", "type": "distant", "rotation": [30, 30, 0] } ],
  "objects": [ { "name": "Quad", "mesh": "quad.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Quad",
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ] } ]
})";

// The map's file is MAP.
const char *kMappedScene = R"({
  "camera": { "position": [0, 0, -4], "fov": 40, "width": 16, "height": 9 },
  "images": [ { "name": "map", "file": "MAP" } ],
  "objects": [ { "name": "Quad", "mesh": "quad.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Quad",
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Do normal mapping",
                                 "layers": [ { "type": "image", "image": "map",
                                               "projection": "uv" } ] } ] } ]
})";

void writeMap(const std::string &file) {
    const unsigned char px[] = {128, 128, 255, 200, 128, 230};
    auto out = OIIO::ImageOutput::create(file);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->open(file, OIIO::ImageSpec(2, 1, 3, OIIO::TypeDesc::UINT8)));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, px));
    out->close();
}

void writeScenes(const TempDir &dir) {
    writeText(dir / "quad.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                                "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 4/4 3/3 2/2 1/1\n");
    writeText(dir / "plain.json", kPlainScene);
    // A PNG map, which the host reads itself, and a TIFF one, which needs
    // the module.
    for (const std::string format : {"png", "tif"}) {
        std::string scene = kMappedScene;
        scene.replace(scene.find("MAP"), 3, "map." + format);
        writeText(dir / ("mapped_" + format + ".json"), scene);
        writeMap(dir / ("map." + format));
    }
}

// Whether the dynamic loader's report of the files it loaded (LD_DEBUG=files,
// each by its full path) names `file`.
bool loaded(const CommandResult &r, const std::string &file) {
    return r.err.find("/" + file) != std::string::npos;
}

bool saysTheLibraryIsMissing(const CommandResult &r, const std::string &missing) {
    return r.err.find("ondle-render: cannot load the image library " + missing + ": ") !=
           std::string::npos;
}

} // namespace

TEST(CliImageLibrary, OnlyCommandsThatNeedTheImageModuleLoadItAndThoseFailClearlyWithoutIt) {
    TempDir dir;
    writeScenes(dir);
    // A saved scene whose map reaches the shader only through its saved data
    // (the image service answers null for a map it cannot read).
    {
        const CommandResult r = runRender({"-q", "--save", dir / "saved.json", "render",
                                           dir / "mapped_tif.json", "-o", dir / "a.png"},
                                          dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        nlohmann::json saved = nlohmann::json::parse(readText(dir / "saved.json"));
        saved.erase("images");
        writeText(dir / "data_only.json", saved.dump(2));
    }
    // With the module in its place: loaded by a render that reads a TIFF
    // image, and, with OpenImageIO, not by one that reads a PNG or none and
    // writes PNG.
    setenv("LD_DEBUG", "files", 1);
    CommandResult r = runRender({"info"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(loaded(r, "libOpenImageIO")) << r.err;
    r = runRender({"-q", "render", dir / "plain.json", "-o", dir / "p.png"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(loaded(r, "ondle_imageio.so")) << r.err;
    EXPECT_FALSE(loaded(r, "libOpenImageIO")) << r.err;
    r = runRender({"-q", "render", dir / "mapped_png.json", "-o", dir / "p.png"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(loaded(r, "ondle_imageio.so")) << r.err;
    EXPECT_FALSE(loaded(r, "libOpenImageIO")) << r.err;
    r = runRender({"-q", "render", dir / "mapped_tif.json", "-o", dir / "p.png"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(loaded(r, "ondle_imageio.so")) << r.err;
    EXPECT_TRUE(loaded(r, "libOpenImageIO")) << r.err;
    unsetenv("LD_DEBUG");

    const std::string missing = dir / "no_such_folder/ondle_imageio.so";
    setenv("ONDLE_IMAGE_LIBRARY", missing.c_str(), 1);

    // Needing no module: as always, with the module missing.
    r = runRender({"-q", "render", dir / "plain.json", "-o", dir / "plain.png"}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "plain.png"));
    r = runRender({"-q", "render", dir / "mapped_png.json", "-o", dir / "png_map.png"}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "png_map.png"));
    r = runRender({"-q", "bake", dir / "plain.json", "--object", "Quad", "--size", "8", "-o",
                   dir / "baked.png"},
                  dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // Needing it: a module that cannot be loaded (2), whatever needed it,
    // the module named, nothing written.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> unwritten;
    };
    const std::vector<Case> cases = {
        {{"render", dir / "mapped_tif.json", "-o", dir / "m.png"}, 2, {"m.png"}},
        {{"bake", dir / "mapped_tif.json", "--object", "Quad", "--size", "8", "-o", dir / "mb.png"},
         2,
         {"mb.png"}},
        {{"panel", dir / "mapped_tif.json"}, 2, {}},
        {{"render", dir / "data_only.json", "-o", dir / "d.png"}, 2, {"d.png"}},
        {{"render", dir / "plain.json", "--frames", "0-1", "-o", dir / "f_#.png", "--preview",
          dir / "p.gif"},
         2,
         {"f_0.png", "p.gif"}},
        {{"render", dir / "plain.json", "--frames", "0-1", "-o", dir / "s_#.png", "--sheet",
          dir / "s.png"},
         2,
         {"s_0.png", "s.png"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        r = runRender(args, dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << ": " << r.err;
        EXPECT_TRUE(saysTheLibraryIsMissing(r, missing)) << c.args[1] << ": " << r.err;
        for (const std::string &file : c.unwritten)
            EXPECT_FALSE(fs::exists(dir / file)) << file;
    }
    unsetenv("ONDLE_IMAGE_LIBRARY");
}
