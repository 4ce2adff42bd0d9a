// Filtered texture lookups against today's bilinear ones, in the same run:
// frames of the receding plane of the distance measure
// (bench/measures/make_plane.py: a 200-unit floor, its fine normal map
// repeated every 2 units, seen from 1.2 units up) through the built module on
// all cores, with each filter; and one lookup alone at footprints from under
// a texel to 64 texels, head on and eight times as long as wide. The ratios
// are printed after the runs: each filter's time over the bilinear one's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_args.h"
#include "bench/run_times.h"
#include "hostsim/services/host.h"
#include "hostsim/io/json_scene.h"
#include "hostsim/cli/json_scene_build.h"
#include "hostsim/cli/module_loader.h"
#include "hostsim/render/renderer.h"
#include "hostsim/scene/param_world.h"
#include "hostsim/scene/texture_filter.h"

using namespace hostsim;
namespace fs = std::filesystem;

namespace {

// Not const: a smoke run shrinks them in main. They are part of the frame runs' names, so they
// must have their final values before the first frameName call.
int kWidth = 640, kHeight = 360;
const TextureFilter kFilters[] = {TextureFilter::Bilinear, TextureFilter::Trilinear,
                                  TextureFilter::Anisotropic};

// Owns the temporary directory, the host, the module loaded from disk and the scene built from
// both. They depend on one another, so the order of setting up and taking down matters.
struct Fixture {
    fs::path dir;
    std::unique_ptr<Host> host;
    std::unique_ptr<LoadedModule> module;
    BuiltScene built;

    Fixture() {
        // The process id keeps benchmarks running at the same time out of each other's files.
        dir = fs::temp_directory_path() / ("ondle-bench-lookups-" + std::to_string(getpid()));
        fs::create_directories(dir);
        const std::string script =
            std::string(ONDLE_SOURCE_DIR) + "/bench/measures/make_plane.py";
        const std::string cmd = "python3 '" + script + "' '" + dir.string() + "'";
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("could not make the plane: " + cmd);
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk before parseSceneFile reads it. The mesh and the image are named relative to it.
        std::ofstream(dir / "plane.json") << R"({
  "camera": { "position": [0, 1.2, -4], "rotation": [0, 14, 0], "fov": 40 },
  "ambient": { "color": [1, 1, 1], "intensity": 0.05 },
  "lights": [ { "name": "Key", "type": "distant", "rotation": [30, 35, 0] } ],
  "images": [ { "name": "ripples", "file": "ripples.png" } ],
  "objects": [ { "name": "Floor", "mesh": "plane.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Floor", "color": [0.7, 0.7, 0.7],
                  "specular": 0.4, "glossiness": 0.6, "smoothingAngle": 89.5,
                  "shaders": [ { "server": "Ondle_NormalMap", "mode": "Do normal mapping",
                                 "percentage": 100,
                                 "layers": [ { "type": "image", "image": "ripples",
                                               "projection": "uv" } ] } ] } ]
})";
        host = std::make_unique<Host>();
        module = std::make_unique<LoadedModule>(ONDLE_MODULE_PATH);
        built = buildScene(parseSceneFile((dir / "plane.json").string()), *host, *module);
    }
    // Takes down in the reverse order of building: the shaders go while the module's code is still
    // loaded and the host still exists, then the module, then the host. The members' own
    // destruction would not call removeShaders in between.
    ~Fixture() {
        built.shaders.clear();
        removeShaders(host->scene());
        module.reset();
        host.reset();
        // With an error code a failed removal is ignored; the other overload could throw out of
        // the destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Fixture *gFixture = nullptr;

// The filter is a setting of the shared scene and stays in force after the run, so each run sets
// its own before the timed loop. An iteration is one whole render, its image's allocation
// included.
void frame(benchmark::State &state, TextureFilter filter) {
    Scene &scene = gFixture->host->scene();
    scene.params->setTextureFilter(filter);
    RenderSettings s;
    s.width = kWidth;
    s.height = kHeight;
    s.shaders = moduleShaderCalls();
    for (auto _ : state) {
        RenderImage image = renderView(scene, *scene.cameras.front(), s);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

// One lookup of the map at a footprint `texels` long and `texels / ratio` wide.
void lookup(benchmark::State &state, TextureFilter filter, double texels, double ratio) {
    // The scene lists one image, the ripples map.
    const Image &image = *gFixture->host->scene().params->images().front();
    UVFootprint fp;
    // Texels become UV units, the length along u and the width along v. On a map 512 texels
    // square, 64 texels at 8 to 1 would give 64 / 512 = 0.125 by 8 / 512 = 0.015625.
    fp.axis[0][0] = texels / image.width;
    fp.axis[1][1] = texels / ratio / image.height;
    double u = 0.1234, v = 0.5678;
    for (auto _ : state) {
        const auto c = filteredSample(image, u, v, fp, ImageWrap::Repeat, ImageWrap::Repeat, filter);
        benchmark::DoNotOptimize(c);
        // Small uneven steps move each lookup to a new place. They are never brought back into 0
        // to 1: u passes 1 after 640 lookups, so the sampling has to use the Repeat wrap.
        u += 0.00137;
        v += 0.00071;
    }
}

// Used both to register a run and to find its time afterwards, so the two spellings cannot drift
// apart. The reporter's key is this name alone, without the suffixes the library prints for
// minimum time or real time.
std::string frameName(TextureFilter f) {
    return std::string("frame/") + std::to_string(kWidth) + "x" + std::to_string(kHeight) + "/" +
           textureFilterName(f);
}

// %g drops trailing zeros, as in "lookup/0.5 texels, 1 to 1/" before the filter's name.
std::string lookupName(TextureFilter f, double texels, double ratio) {
    char name[128];
    std::snprintf(name, sizeof name, "lookup/%g texels, %g to 1/%s", texels, ratio,
                  textureFilterName(f));
    return name;
}

// Pairs of length in texels and length over width: {4, 8} is 4 texels long and half a texel wide,
// {64, 8} is 64 by 8.
const double kFootprints[][2] = {{0.5, 1}, {4, 1}, {64, 1}, {4, 8}, {64, 8}};

} // namespace

int main(int argc, char **argv) {
    // This and the smoke check read argv before Initialize removes the library's own flags from
    // it.
    const bool minTimeGiven = ondlebench::minTimeGiven(argc, argv);
    if (ondlebench::smokeRun(argc, argv))
        kWidth = 160, kHeight = 90;
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    gFixture = &fixture;
    for (TextureFilter f : kFilters)
        ondlebench::wallClockRun(
            benchmark::RegisterBenchmark(frameName(f).c_str(), frame, f), minTimeGiven, 1.0);
    // The three filters follow one another at each footprint, so a ratio compares runs made close
    // together. These keep the library's default timing, but RunTimes still records their wall
    // time.
    for (const auto &fp : kFootprints)
        for (TextureFilter f : kFilters)
            benchmark::RegisterBenchmark(lookupName(f, fp[0], fp[1]).c_str(), lookup, f, fp[0],
                                         fp[1]);
    ondlebench::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    // Gives 0 when either run has no time, since RunTimes::of returns 0 for a missing one; a
    // printed 0 therefore means not measured. A frame of 30 ms over a bilinear one of 20 ms gives
    // 1.5.
    const auto ratio = [&](const std::string &a, const std::string &b) {
        return times.of(b) > 0.0 ? times.of(a) / times.of(b) : 0.0;
    };
    std::printf("\nframe of the receding plane, %d x %d, all cores, over bilinear: trilinear "
                "%.3f, anisotropic %.3f\n",
                kWidth, kHeight,
                ratio(frameName(TextureFilter::Trilinear), frameName(TextureFilter::Bilinear)),
                ratio(frameName(TextureFilter::Anisotropic), frameName(TextureFilter::Bilinear)));
    for (const auto &fp : kFootprints)
        std::printf("one lookup, %g texels, %g to 1, over bilinear: trilinear %.2f, anisotropic "
                    "%.2f\n",
                    fp[0], fp[1],
                    ratio(lookupName(TextureFilter::Trilinear, fp[0], fp[1]),
                          lookupName(TextureFilter::Bilinear, fp[0], fp[1])),
                    ratio(lookupName(TextureFilter::Anisotropic, fp[0], fp[1]),
                          lookupName(TextureFilter::Bilinear, fp[0], fp[1])));
    benchmark::Shutdown();
    return 0;
}
