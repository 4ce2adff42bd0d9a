// Rendering on many threads with the real module: every render thread calls
// the plug-in's evaluate, and through it the host's texture evaluation and
// ray functions, at the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "hostsim/cli/json_scene_build.h"
#include "hostsim/cli/module_loader.h"
#include "hostsim/io/json_scene.h"
#include "hostsim/render/renderer.h"
#include "hostsim/scene/mesh_builders.h"
#include "hostsim/services/host.h"

using namespace hostsim;
namespace fs = std::filesystem;

namespace {

void writeGridObj(const std::string &path) {
    const Mesh grid = makeGrid(6, 6, 0.5);
    std::ofstream out(path);
    for (const auto &p : grid.basePositions)
        out << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
    int uv = 0;
    for (const auto &poly : grid.polygons) {
        for (const auto &t : poly.uvs)
            out << "vt " << t[0] << " " << t[1] << "\n";
        out << "f";
        for (int v : poly.vertices)
            out << " " << v + 1 << "/" << ++uv;
        out << "\n";
    }
}

// The grid of writeGridObj, bent, normal-mapped through the given layers.
std::string sceneWithLayers(const std::string &layers) {
    return R"json({
  "camera": { "position": [1.5, 1.5, 4], "rotation": [180, 0, 0], "fov": 50 },
  "lights": [ { "type": "distant", "rotation": [160, 20, 0] } ],
  "objects": [ { "name": "Grid", "mesh": "grid.obj", "deformed": { "deformer": "bend", "angle": 60 } } ],
  "surfaces": [ { "name": "Default", "object": "Grid", "smoothingAngle": 60,
                  "shaders": [ { "server": "Ondle_NormalMap", "percentage": 80,
                                 "layers": [ )json" +
           layers + R"json( ] } ] } ]
})json";
}

struct OneAndMany {
    RenderImage one, many;
};

// The scene's normal pass on one thread, then on eight.
OneAndMany renderOnOneAndEight(const std::string &sceneJson) {
    std::string pattern = (fs::temp_directory_path() / "ondle-conc-XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());
    writeGridObj((dir / "grid.obj").string());
    std::ofstream(dir / "scene.json") << sceneJson;
    OneAndMany out;
    {
        Host host;
        LoadedModule module(ONDLE_MODULE_PATH);
        BuiltScene built = buildScene(parseSceneFile((dir / "scene.json").string()), host, module);
        RenderSettings settings;
        settings.width = 48;
        settings.height = 32;
        settings.pass = Pass::Normal;
        settings.shaders = moduleShaderCalls();
        settings.threads = 1;
        out.one = renderView(host.scene(), *host.scene().cameras[0], settings);
        settings.threads = 8;
        out.many = renderView(host.scene(), *host.scene().cameras[0], settings);
        built.shaders.clear();
        removeShaders(host.scene());
    }
    fs::remove_all(dir);
    return out;
}

size_t coveredPixels(const RenderImage &image) {
    size_t covered = 0;
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        covered += image.pixels[i] > 0.0f;
    return covered;
}

} // namespace

TEST(RenderConcurrency, ModuleShadersOnEightThreadsMatchOneThread) {
    const OneAndMany r =
        renderOnOneAndEight(sceneWithLayers(R"json({ "type": "constant", "color": [0.6, 0.5, 0.9] },
                           { "type": "gradient", "input": "Ambient Occlusion (Preview)",
                             "opacity": 0.5 })json"));
    EXPECT_GT(coveredPixels(r.one), 200u);
    // The occlusion input draws from one random sequence shared by every
    // thread, so the pictures may differ there; the layer under it does
    // not. Compare coverage, which does not depend on the draws.
    ASSERT_EQ(r.one.pixels.size(), r.many.pixels.size());
    for (size_t i = 3; i < r.one.pixels.size(); i += 4)
        EXPECT_EQ(r.one.pixels[i], r.many.pixels[i]);
}

TEST(RenderConcurrency, WithoutTheRandomDrawsEightThreadsGiveTheSamePictureBitForBit) {
    // The same map without its occlusion layer: nothing the threads share may
    // change a single bit of any channel.
    const OneAndMany r = renderOnOneAndEight(
        sceneWithLayers(R"json({ "type": "constant", "color": [0.6, 0.5, 0.9] })json"));
    EXPECT_GT(coveredPixels(r.one), 200u);
    ASSERT_EQ(r.one.pixels.size(), r.many.pixels.size());
    size_t differing = 0, first = r.one.pixels.size();
    for (size_t i = 0; i < r.one.pixels.size(); ++i)
        if (std::memcmp(&r.one.pixels[i], &r.many.pixels[i], sizeof(float)) != 0) {
            first = std::min(first, i);
            ++differing;
        }
    EXPECT_EQ(differing, 0u) << "first at pixel " << first / 4 << ", channel " << first % 4;
}
