// The padding modes of a bake against today's form (4 rings of the islands'
// own edges), through the built module: whole 1024 x 1024 bakes of the
// example sphere and of the plain example tube on all cores, and the padding
// step alone on the same maps unpadded. The ratios are printed after the
// runs: each mode's time over today's, for the whole bake and for the step.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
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
#include "hostsim/render/bake_padding.h"
#include "hostsim/render/renderer.h"

using namespace hostsim;
namespace fs = std::filesystem;

namespace {

// Registers one whole-bake run and two padding-only runs for each pairing of object and mode, then
// prints a table of ratios. A single Fixture, built in main before any run and reached through
// gFixture, holds the scene, the module and the unpadded maps that the runs share. The strings
// from runName tie the stages together: runs are registered under them and the table looks their
// times up by them. kSize has to be final before the Fixture is built, because its constructor
// already bakes at that size.
int kSize = 1024;
const char *kObjects[] = {"Sphere", "Tube"};

// Owns the temporary directory, host, module and built scene for the whole program. unpadded is
// indexed like kObjects, so element 1 is the Tube's map.
struct Fixture {
    fs::path dir;
    std::unique_ptr<Host> host;
    std::unique_ptr<LoadedModule> module;
    BuiltScene built;
    RenderImage unpadded[2];

    Fixture() {
        dir = fs::temp_directory_path() / ("ondle-bench-padding-" + std::to_string(getpid()));
        fs::create_directories(dir);
        const fs::path examples = fs::path(ONDLE_SOURCE_DIR) / "examples";
        const std::string create =
            R"("smoothingAngle": 89.5, "shaders": [ { "server": "Ondle_NormalMap", "mode": "Create normal map" } ])";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk when parseSceneFile reads it below.
        std::ofstream(dir / "bake.json")
            << R"({ "objects": [ { "name": "Sphere", "mesh": ")" << (examples / "sphere.obj").string()
            << R"(" }, { "name": "Tube", "mesh": ")" << (examples / "cylinder.obj").string()
            << R"(" } ], "surfaces": [ { "name": "Default", "object": "Sphere", )" << create
            << R"( }, { "name": "Default", "object": "Tube", )" << create << " } ] }";
        host = std::make_unique<Host>();
        module = std::make_unique<LoadedModule>(ONDLE_MODULE_PATH);
        built = buildScene(parseSceneFile((dir / "bake.json").string()), *host, *module);
        for (int i = 0; i < 2; ++i)
            unpadded[i] = bakeObject(host->scene(), *host->scene().objectByName(kObjects[i]), kSize,
                                     settings(0, PaddingMode::Edge));
    }
    // Order matters: the shaders are released while the module and the host's scene still exist,
    // then the module goes, then the host. The error_code overload reports a failed removal
    // through ec instead of throwing out of the destructor.
    ~Fixture() {
        built.shaders.clear();
        removeShaders(host->scene());
        module.reset();
        host.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    static RenderSettings settings(int padding, PaddingMode mode) {
        RenderSettings s;
        s.pass = Pass::Surface;
        s.padding = padding;
        s.paddingMode = mode;
        s.shaders = moduleShaderCalls();
        return s;
    }
};

// Points at main's local Fixture, so it is valid only from its assignment there until main
// returns.
Fixture *gFixture = nullptr;

struct Mode {
    const char *name;
    int padding;
    PaddingMode mode;
};
// Entry 0 must remain today's form: the summary divides by its time and starts its columns at
// entry 1.
const Mode kModes[] = {
    {"4 rings, edge (today)", 4, PaddingMode::Edge},
    {"4 rings, adjacent", 4, PaddingMode::Adjacent},
    {"all, edge", kPaddingAll, PaddingMode::Edge},
    {"all, adjacent (the default)", kPaddingAll, PaddingMode::Adjacent},
};

void bake(benchmark::State &state, int object, const Mode &mode) {
    Scene &scene = gFixture->host->scene();
    Object &o = *scene.objectByName(kObjects[object]);
    const RenderSettings s = Fixture::settings(mode.padding, mode.mode);
    for (auto _ : state) {
        RenderImage image = bakeObject(scene, o, kSize, s);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

// padBake changes the image in place, so each iteration starts from a fresh copy of the unpadded
// map, made with the timer paused to keep the copy out of the result.
void pad(benchmark::State &state, int object, const Mode &mode, int threads) {
    const Mesh &mesh = gFixture->host->scene().objectByName(kObjects[object])->mesh();
    for (auto _ : state) {
        state.PauseTiming();
        RenderImage image = gFixture->unpadded[object];
        state.ResumeTiming();
        padBake(image, mesh, mode.padding, mode.mode, threads);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

// Builds, for example, "bake/Tube/all, edge". Registration and summary must pass the same what
// string, or the lookup asks for a run that was never registered.
std::string runName(const char *what, int object, const Mode &mode) {
    return std::string(what) + "/" + kObjects[object] + "/" + mode.name;
}

} // namespace

int main(int argc, char **argv) {
    const bool minTimeGiven = ondlebench::minTimeGiven(argc, argv);
    // At 128 a map has 1/64 of the pixels of a 1024 map.
    if (ondlebench::smokeRun(argc, argv))
        kSize = 128;
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    gFixture = &fixture;
    for (int object = 0; object < 2; ++object)
        for (const Mode &mode : kModes) {
            ondlebench::wallClockRun(
                benchmark::RegisterBenchmark(runName("bake", object, mode).c_str(), bake, object,
                                             mode),
                minTimeGiven, 1.0);
            for (const int threads : {1, 0})
                ondlebench::wallClockRun(
                    benchmark::RegisterBenchmark(
                        runName(threads ? "padding, 1 thread" : "padding", object, mode).c_str(),
                        pad, object, mode, threads),
                    minTimeGiven, 0.5);
        }
    ondlebench::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    std::printf("\n%d x %d maps on all cores, each mode's time over today's (4 rings, edge):\n",
                kSize, kSize);
    for (int object = 0; object < 2; ++object)
        for (const char *what : {"bake", "padding", "padding, 1 thread"}) {
            // With 0.50 s for today's form and 0.60 s for another mode, the table shows 1.200. If
            // today's time is not positive, 0.000 is printed instead of dividing by it.
            const double today = times.of(runName(what, object, kModes[0]));
            std::printf("%-17s %-6s:", what, kObjects[object]);
            for (size_t m = 1; m < std::size(kModes); ++m)
                std::printf("  %s %.3f", kModes[m].name,
                            today > 0.0 ? times.of(runName(what, object, kModes[m])) / today : 0.0);
            std::printf("\n");
        }
    benchmark::Shutdown();
    return 0;
}
