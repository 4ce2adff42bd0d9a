// Antialiased renders and supersampled bakes, through the built module,
// each against today's one sample in the same run, with the figures the
// samples buy measured against a reference of many samples made by the same
// program:
//
// - edges: plain_bent_mapped at 1280 x 720 (the bent tube with the fluted
//   map, over the floor), one sample, the default and a 256-sample
//   reference; the mean error over the reference's edge pixels (those that
//   differ from a neighbour by more than 0.1 in a channel, the colour over
//   black), and the time per sample over today's per-pixel time (the fixed
//   cost of a render, its ray scene and shader notifications, measured by
//   an 8 x 8 render and taken off both);
// - bakes: the sculpt projected onto the plain tube at 1024 x 1024, one
//   sample, 16 and a 256-sample reference; the mean angle of the map's
//   normals from the reference's, and the time per sample over a
//   one-sample bake's per texel (the fixed cost, the sculpt's ray scene and
//   the layout, measured by a 16 x 16 bake).
//
// A smoke run makes the pictures, maps and references smaller.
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
#include "hostsim/base/sample_counts.h"
#include "hostsim/cli/json_scene_build.h"
#include "hostsim/cli/module_loader.h"
#include "hostsim/io/image_writer.h"
#include "hostsim/io/json_scene.h"
#include "hostsim/render/camera.h"
#include "hostsim/render/projection_bake.h"
#include "hostsim/render/renderer.h"
#include "hostsim/services/host.h"

using namespace hostsim;
namespace fs = std::filesystem;

namespace {

int width = 1280, height = 720, mapSize = 1024, reference = 256, bakeSamples = 16;
const char *detail = "1";
const int kFixedRender = 8, kFixedBake = 16;

// One scene file built in a Host of its own (only the newest Host answers).
struct Built {
    std::unique_ptr<Host> host;
    std::unique_ptr<LoadedModule> module;
    BuiltScene built;
    explicit Built(const fs::path &file) {
        host = std::make_unique<Host>();
        module = std::make_unique<LoadedModule>(ONDLE_MODULE_PATH);
        built = buildScene(parseSceneFile(file.string()), *host, *module);
    }
    ~Built() {
        built.shaders.clear();
        removeShaders(host->scene());
        module.reset();
        host.reset();
    }
    Scene &scene() { return host->scene(); }
};

fs::path scratch() {
    const fs::path dir =
        fs::temp_directory_path() / ("ondle-bench-quality-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string source = ONDLE_SOURCE_DIR;
    const std::string cmd = "python3 '" + source + "/examples/make_meshes.py' --out '" +
                            dir.string() + "' --detail " + detail +
                            " cylinder.obj cylinder_fluted.obj cylinder_sculpt.obj";
    if (std::system(cmd.c_str()) != 0)
        throw std::runtime_error("could not make the meshes: " + cmd);
    fs::copy_file(source + "/examples/floor.obj", dir / "floor.obj");
    const std::string create =
        R"("shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ])";
    std::ofstream(dir / "fluted_bake.json") << R"({
  "objects": [ { "name": "Tube", "mesh": "cylinder_fluted.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Tube", "smoothingAngle": 89.5, )"
                                            << create << R"( } ] })";
    std::ofstream(dir / "sculpt_bake.json") << R"({
  "objects": [ { "name": "Tube", "mesh": "cylinder.obj" },
               { "name": "Sculpt", "mesh": "cylinder_sculpt.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Tube", "smoothingAngle": 89.5, )"
                                            << create << R"( },
                { "name": "Default", "object": "Sculpt", "smoothingAngle": 89.5 } ] })";
    // The example scene with the map baked here.
    std::ifstream in(source + "/examples/plain_bent_mapped.json");
    std::string scene((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string from = "../out/fluted_map.png";
    scene.replace(scene.find(from), from.size(), (dir / "fluted_map.png").string());
    std::ofstream(dir / "plain_bent_mapped.json") << scene;
    return dir;
}

RenderSettings settingsOf(Pass pass, int samples) {
    RenderSettings s;
    s.pass = pass;
    s.samples = samples;
    s.shaders = moduleShaderCalls();
    return s;
}

RenderImage render(Built &b, int w, int h, int samples) {
    RenderSettings s = settingsOf(Pass::Color, samples);
    s.width = w;
    s.height = h;
    return renderView(b.scene(), *b.scene().cameras.front(), s);
}

RenderImage bake(Built &b, int size, int samples) {
    Scene &scene = b.scene();
    return bakeProjected(scene, *scene.objectByName("Tube"), *scene.objectByName("Sculpt"), size,
                         {}, settingsOf(Pass::Surface, samples));
}

// The colour as seen over black.
double seen(const RenderImage &image, int x, int y, int c) {
    const float *p = image.at(x, y);
    return static_cast<double>(p[c]) * p[3];
}

// Mean absolute error over the reference's edge pixels, and their count.
double edgeError(const RenderImage &test, const RenderImage &ref, long &edges) {
    double sum = 0.0;
    edges = 0;
    for (int y = 1; y + 1 < ref.height; ++y)
        for (int x = 1; x + 1 < ref.width; ++x) {
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx)
                    for (int c = 0; c < 3; ++c)
                        edge = edge ||
                               std::fabs(seen(ref, x, y, c) - seen(ref, x + dx, y + dy, c)) > 0.1;
            if (!edge)
                continue;
            ++edges;
            for (int c = 0; c < 3; ++c)
                sum += std::fabs(seen(test, x, y, c) - seen(ref, x, y, c)) / 3.0;
        }
    return edges ? sum / static_cast<double>(edges) : 0.0;
}

double meanAngle(const RenderImage &test, const RenderImage &ref) {
    double sum = 0.0;
    long n = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const float *a = test.at(x, y), *b = ref.at(x, y);
            if (b[3] == 0.0f)
                continue;
            double dotAB = 0, la = 0, lb = 0;
            for (int c = 0; c < 3; ++c) {
                const double u = 2.0 * a[c] - 1.0, v = 2.0 * b[c] - 1.0;
                dotAB += u * v, la += u * u, lb += v * v;
            }
            const double cosine = std::fmax(-1.0, std::fmin(1.0, dotAB / std::sqrt(la * lb)));
            sum += std::acos(cosine) * 180.0 / 3.14159265358979323846;
            ++n;
        }
    return n ? sum / static_cast<double>(n) : 0.0;
}

Built *gBuilt = nullptr;

void renderRun(benchmark::State &state, int w, int h, int samples) {
    for (auto _ : state)
        benchmark::DoNotOptimize(render(*gBuilt, w, h, samples).pixels.data());
}

void bakeRun(benchmark::State &state, int size, int samples) {
    for (auto _ : state)
        benchmark::DoNotOptimize(bake(*gBuilt, size, samples).pixels.data());
}

std::string renderName(int w, int h, int samples) {
    return "render plain_bent_mapped/" + std::to_string(w) + "x" + std::to_string(h) + "/" +
           std::to_string(samples) + (samples == 1 ? " sample (today)" : " samples");
}

std::string bakeName(int size, int samples) {
    return "bake sculpt onto tube/" + std::to_string(size) + "/" + std::to_string(samples) +
           (samples == 1 ? " sample (today)" : " samples");
}

} // namespace

int main(int argc, char **argv) {
    const bool minTimeGiven = ondlebench::minTimeGiven(argc, argv);
    if (ondlebench::smokeRun(argc, argv)) {
        width = 160, height = 90, mapSize = 64, reference = 16, bakeSamples = 4;
        detail = "0.1";
    }
    benchmark::Initialize(&argc, argv);
    const fs::path dir = scratch();
    {
        Built fluted(dir / "fluted_bake.json");
        RenderSettings s = settingsOf(Pass::Surface, 1);
        writeImage((dir / "fluted_map.png").string(),
                   bakeObject(fluted.scene(), *fluted.scene().objectByName("Tube"), 1024, s),
                   SampleDepth::Uint16);
    }
    ondlebench::RunTimes times;

    // Edges.
    const int samples = kDefaultRenderSamples;
    double errorOne = 0, errorAA = 0;
    long edges = 0;
    {
        Built scene(dir / "plain_bent_mapped.json");
        gBuilt = &scene;
        const RenderImage ref = render(scene, width, height, reference);
        errorOne = edgeError(render(scene, width, height, 1), ref, edges);
        errorAA = edgeError(render(scene, width, height, samples), ref, edges);
        for (const auto &[w, h, n] : {std::tuple<int, int, int>{kFixedRender, kFixedRender, 1},
                                      {width, height, 1},
                                      {width, height, samples}})
            ondlebench::wallClockRun(
                benchmark::RegisterBenchmark(renderName(w, h, n).c_str(), renderRun, w, h, n),
                minTimeGiven, 1.0);
        benchmark::RunSpecifiedBenchmarks(&times);
        benchmark::ClearRegisteredBenchmarks();
        gBuilt = nullptr;
    }

    // Bakes.
    double angleOne = 0, angleMany = 0;
    {
        Built scene(dir / "sculpt_bake.json");
        gBuilt = &scene;
        const RenderImage ref = bake(scene, mapSize, reference);
        angleOne = meanAngle(bake(scene, mapSize, 1), ref);
        angleMany = meanAngle(bake(scene, mapSize, bakeSamples), ref);
        for (const auto &[size, n] :
             {std::pair<int, int>{kFixedBake, 1}, {mapSize, 1}, {mapSize, bakeSamples}})
            ondlebench::wallClockRun(
                benchmark::RegisterBenchmark(bakeName(size, n).c_str(), bakeRun, size, n),
                minTimeGiven, 1.0);
        benchmark::RunSpecifiedBenchmarks(&times);
        gBuilt = nullptr;
    }

    const double fixedRender = times.of(renderName(kFixedRender, kFixedRender, 1));
    const double one = times.of(renderName(width, height, 1)) - fixedRender;
    const double many = times.of(renderName(width, height, samples)) - fixedRender;
    std::printf("\nedges of plain_bent_mapped %dx%d against %d samples (%ld edge pixels): mean "
                "error 1 sample %.5f, %d samples %.5f: %.1fx smaller\n",
                width, height, reference, edges, errorOne, samples, errorAA, errorOne / errorAA);
    std::printf("render time per sample / today's per pixel (fixed %.1f ms taken off): %.3f "
                "(%d samples %.1f ms, 1 sample %.1f ms)\n",
                1e3 * fixedRender, many / samples / one, samples, 1e3 * many, 1e3 * one);
    const double fixedBake = times.of(bakeName(kFixedBake, 1));
    const double bakeOne = times.of(bakeName(mapSize, 1)) - fixedBake;
    const double bakeMany = times.of(bakeName(mapSize, bakeSamples)) - fixedBake;
    std::printf("sculpt onto the tube at %d against %d samples: mean angle 1 sample %.4f, %d "
                "samples %.4f degrees: %.1fx smaller\n",
                mapSize, reference, angleOne, bakeSamples, angleMany, angleOne / angleMany);
    std::printf("bake time per sample / a one-sample bake's per texel (fixed %.1f ms taken "
                "off): %.3f (%d samples %.1f ms, 1 sample %.1f ms)\n",
                1e3 * fixedBake, bakeMany / bakeSamples / bakeOne, bakeSamples, 1e3 * bakeMany,
                1e3 * bakeOne);
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
