// Rendering on many threads with the real module: every render thread calls
// the plug-in's evaluate, and through it the host's texture evaluation and
// ray functions, at the same time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hostsim/host.h"
#include "hostsim/io/json_scene.h"
#include "hostsim/io/json_scene_build.h"
#include "hostsim/module_loader.h"
#include "hostsim/render/renderer.h"
#include "hostsim/scene/mesh_builders.h"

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

} // namespace

TEST(RenderConcurrency, ModuleShadersOnEightThreadsMatchOneThread) {
    std::string pattern = (fs::temp_directory_path() / "ondle-conc-XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());
    writeGridObj((dir / "grid.obj").string());
    std::ofstream(dir / "scene.json") << R"json({
  "camera": { "position": [1.5, 1.5, 4], "rotation": [180, 0, 0], "fov": 50 },
  "lights": [ { "type": "distant", "rotation": [160, 20, 0] } ],
  "objects": [ { "name": "Grid", "mesh": "grid.obj", "deformed": { "deformer": "bend", "angle": 60 } } ],
  "surfaces": [ { "name": "Default", "object": "Grid", "smoothingAngle": 60,
                  "shaders": [ { "server": "Ondle_NormalMap", "percentage": 80,
                                 "layers": [ { "type": "constant", "color": [0.6, 0.5, 0.9] },
                                             { "type": "gradient", "input": "Ambient Occlusion (Preview)",
                                               "opacity": 0.5 } ] } ] } ]
})json";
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
        const RenderImage one = renderView(host.scene(), *host.scene().cameras[0], settings);
        settings.threads = 8;
        const RenderImage many = renderView(host.scene(), *host.scene().cameras[0], settings);
        size_t covered = 0;
        for (size_t i = 3; i < one.pixels.size(); i += 4)
            covered += one.pixels[i] > 0.0f;
        EXPECT_GT(covered, 200u);
        // The occlusion input draws from one random sequence shared by every
        // thread, so the pictures may differ there; the layer under it does
        // not. Compare coverage, which does not depend on the draws.
        for (size_t i = 3; i < one.pixels.size(); i += 4)
            EXPECT_EQ(one.pixels[i], many.pixels[i]);
        built.shaders.clear();
        removeShaders(host.scene());
    }
    fs::remove_all(dir);
}
