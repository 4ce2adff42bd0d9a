// The projection bake against the direct bake, through the built module:
// a 1024 x 1024 map of the plain example tube baked directly (the baseline:
// the same texels, each shaded once), baked from the sculpted tube (168 000
// triangles of its own layout) by projection, and, for scale,
// the direct bake of the fluted tube, which has the plain tube's UVs. Each on
// one thread and on all cores. The ratios are printed after the runs: time
// per texel of each bake over the direct bake's, and the scaling.
//
// Then three steps of the bake on their own, at the larger size, each
// against its plainest form: the UV layout (one pass over the triangles),
// the edge padding (every ring into a second image) and the blank map (a new
// image, zeroed by one thread).
#include <benchmark/benchmark.h>

#include <oneapi/tbb/info.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_args.h"
#include "bench/run_times.h"
#include "hostsim/cli/json_scene_build.h"
#include "hostsim/cli/module_loader.h"
#include "hostsim/io/json_scene.h"
#include "hostsim/render/blank_image.h"
#include "hostsim/render/camera.h"
#include "hostsim/render/edge_padding.h"
#include "hostsim/render/projection_bake.h"
#include "hostsim/render/renderer.h"
#include "hostsim/services/host.h"
#include "tests/support/plain_bake_steps.h"
#include "tests/support/uv_texels.h"

using namespace hostsim;
namespace fs = std::filesystem;

namespace {

// Two sizes: the difference of their times over the difference of their
// texel counts is the cost per texel, free of what a bake pays once (the
// ray scenes, the UV layout, the padding). A smoke run makes them and the
// detailed meshes smaller.
int kSizes[2] = {1024, 2048};
const char *detail = "1";

// The example meshes made afresh in a scratch folder, and a scene of all three.
struct Fixture {
    fs::path dir;
    std::unique_ptr<Host> host;
    std::unique_ptr<LoadedModule> module;
    BuiltScene built;
    size_t texels[2] = {0, 0};
    RenderImage unpadded; // the plain tube's map at the larger size, without padding

    Fixture() {
        dir = fs::temp_directory_path() / ("ondle-bench-projection-" + std::to_string(getpid()));
        fs::create_directories(dir);
        const std::string script = std::string(ONDLE_SOURCE_DIR) + "/examples/make_meshes.py";
        const std::string cmd = "python3 '" + script + "' --out '" + dir.string() + "' --detail " +
                                detail + " cylinder.obj cylinder_fluted.obj cylinder_sculpt.obj";
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("could not make the meshes: " + cmd);
        const std::string create =
            R"("shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ])";
        std::ofstream(dir / "bake.json") << R"({
  "objects": [ { "name": "Tube", "mesh": "cylinder.obj" },
               { "name": "Fluted", "mesh": "cylinder_fluted.obj" },
               { "name": "Sculpt", "mesh": "cylinder_sculpt.obj" } ],
  "surfaces": [ { "name": "Default", "object": "Tube", "smoothingAngle": 89.5, )"
                                         << create << R"( },
                { "name": "Default", "object": "Fluted", "smoothingAngle": 89.5, )"
                                         << create << R"( },
                { "name": "Default", "object": "Sculpt", "smoothingAngle": 89.5 } ]
})";
        host = std::make_unique<Host>();
        module = std::make_unique<LoadedModule>(ONDLE_MODULE_PATH);
        built = buildScene(parseSceneFile((dir / "bake.json").string()), *host, *module);
        for (int i = 0; i < 2; ++i)
            texels[i] =
                rasterizeUVLayout(host->scene().objectByName("Tube")->mesh(), kSizes[i]).size();
        RenderSettings s;
        s.pass = Pass::Surface;
        s.padding = 0;
        s.shaders = moduleShaderCalls();
        unpadded = bakeObject(host->scene(), *host->scene().objectByName("Tube"), kSizes[1], s);
    }
    ~Fixture() {
        built.shaders.clear();
        removeShaders(host->scene());
        module.reset();
        host.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Fixture *gFixture = nullptr;

enum class Kind { Direct, Projected, DirectDetailed };

void bake(benchmark::State &state, Kind kind, int threads, int size) {
    RenderSettings s;
    s.pass = Pass::Surface;
    s.threads = threads;
    s.shaders = moduleShaderCalls();
    Scene &scene = gFixture->host->scene();
    Object &tube = *scene.objectByName("Tube");
    for (auto _ : state) {
        RenderImage image;
        if (kind == Kind::Direct)
            image = bakeObject(scene, tube, size, s);
        else if (kind == Kind::DirectDetailed)
            image = bakeObject(scene, *scene.objectByName("Fluted"), size, s);
        else
            image = bakeProjected(scene, tube, *scene.objectByName("Sculpt"), size, {}, s);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

enum class Step { PlainLayout, Layout, PlainPadding, Padding, PlainBlank, Blank };

void step(benchmark::State &state, Step kind, int threads) {
    const Mesh &tube = gFixture->host->scene().objectByName("Tube")->mesh();
    const int size = kSizes[1];
    for (auto _ : state) {
        switch (kind) {
        case Step::PlainLayout:
            benchmark::DoNotOptimize(plainbake::rasterizeInOnePass(tube, size).data());
            break;
        case Step::Layout: {
            const UVLayout layout(tube, size, threads);
            benchmark::DoNotOptimize(layout.size());
            break;
        }
        case Step::PlainPadding:
        case Step::Padding: {
            state.PauseTiming();
            RenderImage image = gFixture->unpadded;
            state.ResumeTiming();
            if (kind == Step::Padding)
                padIslands(image, 4, threads);
            else
                plainbake::padInSecondImages(image, 4);
            benchmark::DoNotOptimize(image.pixels.data());
            break;
        }
        case Step::PlainBlank: {
            RenderImage image(size, size);
            benchmark::DoNotOptimize(image.pixels.data());
            break;
        }
        case Step::Blank: {
            RenderImage image = blankImage(size, size, threads);
            benchmark::DoNotOptimize(image.pixels.data());
            break;
        }
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    const bool minTimeGiven = ondlebench::minTimeGiven(argc, argv);
    if (ondlebench::smokeRun(argc, argv)) {
        kSizes[0] = 64;
        kSizes[1] = 128;
        detail = "0.1";
    }
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    gFixture = &fixture;
    const int cores = tbb::info::default_concurrency();
    const std::string all = "all cores (" + std::to_string(cores) + ")";
    struct Variant {
        std::string name;
        Kind kind;
        int threads;
    };
    const Variant variants[] = {
        {"bake/direct, plain tube/1 thread", Kind::Direct, 1},
        {"bake/projected, plain tube from the sculpt/1 thread", Kind::Projected, 1},
        {"bake/direct, fluted tube/1 thread", Kind::DirectDetailed, 1},
        {"bake/direct, plain tube/" + all, Kind::Direct, 0},
        {"bake/projected, plain tube from the sculpt/" + all, Kind::Projected, 0},
        {"bake/direct, fluted tube/" + all, Kind::DirectDetailed, 0},
    };
    auto runName = [&](const Variant &v, int size) { return v.name + "/" + std::to_string(size); };
    for (const Variant &v : variants)
        for (int size : kSizes) {
            ondlebench::wallClockRun(benchmark::RegisterBenchmark(runName(v, size).c_str(), bake,
                                                                  v.kind, v.threads, size),
                                     minTimeGiven, 1.0);
        }
    struct StepVariant {
        std::string name;
        Step kind;
        int threads;
    };
    const StepVariant steps[] = {
        {"step/layout, one pass (plain)", Step::PlainLayout, 1},
        {"step/layout, bands/1 thread", Step::Layout, 1},
        {"step/layout, bands/" + all, Step::Layout, 0},
        {"step/padding, second images (plain)", Step::PlainPadding, 1},
        {"step/padding, rings/1 thread", Step::Padding, 1},
        {"step/padding, rings/" + all, Step::Padding, 0},
        {"step/blank map, new image (plain)", Step::PlainBlank, 1},
        {"step/blank map, mapped/1 thread", Step::Blank, 1},
        {"step/blank map, mapped/" + all, Step::Blank, 0},
    };
    for (const StepVariant &v : steps) {
        ondlebench::wallClockRun(
            benchmark::RegisterBenchmark(v.name.c_str(), step, v.kind, v.threads), minTimeGiven,
            0.5);
    }
    ondlebench::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    const auto timeOf = [&](const std::string &name) { return times.of(name); };
    const double extraTexels = static_cast<double>(fixture.texels[1] - fixture.texels[0]);
    auto perTexel = [&](size_t v) {
        return (timeOf(runName(variants[v], kSizes[1])) - timeOf(runName(variants[v], kSizes[0]))) /
               extraTexels;
    };
    auto whole = [&](size_t v) { return timeOf(runName(variants[v], kSizes[1])); };
    std::printf("\n%zu and %zu texels per map at %d and %d (all three bakes cover the same "
                "texels); per texel = the time the larger map takes beyond the smaller\n",
                fixture.texels[0], fixture.texels[1], kSizes[0], kSizes[1]);
    for (size_t base : {size_t{0}, size_t{3}}) {
        const char *threads = base == 0 ? "1 thread" : all.c_str();
        std::printf("%s: per texel direct %.0f ns, projected %.0f ns, fluted direct %.0f ns; "
                    "projected / direct = %.2f per texel, %.2f for the whole %d map; fluted "
                    "direct / plain direct = %.2f per texel\n",
                    threads, 1e9 * perTexel(base), 1e9 * perTexel(base + 1),
                    1e9 * perTexel(base + 2), perTexel(base + 1) / perTexel(base),
                    whole(base + 1) / whole(base), kSizes[1], perTexel(base + 2) / perTexel(base));
    }
    std::printf("scaling per texel, 1 thread / %s: direct %.2f, projected %.2f\n", all.c_str(),
                perTexel(0) / perTexel(3), perTexel(1) / perTexel(4));
    std::printf("steps of the %d map, plain form / this one (1 thread, %s):", kSizes[1],
                all.c_str());
    const char *stepNames[] = {"layout", "padding", "blank map"};
    for (size_t plain = 0; plain < std::size(steps); plain += 3)
        std::printf(" %s %.2f, %.2f;", stepNames[plain / 3],
                    timeOf(steps[plain].name) / timeOf(steps[plain + 1].name),
                    timeOf(steps[plain].name) / timeOf(steps[plain + 2].name));
    std::printf("\n");
    benchmark::Shutdown();
    return 0;
}
