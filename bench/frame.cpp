// Frame time of two example scenes at 1280 x 720, the bent cylinder with its
// map (examples/cylinder_bent.json) and the plain tube with the fluted tube's
// map (examples/plain_bent_mapped.json), with the shader and without it, on
// 1, 2, 4, 8 and 16 threads (every pool of the stand-in host bound to that
// count). Baselines measured in the same process: the one-thread frame for
// the speed-up, the frame without the shader for the shader's cost.
//
// The same frames rendered through the instrumented module (on 1 and 16
// threads) give the time held under ShadeLock per shaded spot: the holds are
// timed inside the module, around the host calls of each evaluation's two
// smoothed-normal requests, and the clock's own cost is measured and shown.
//
// The maps are baked at start from the scenes' own bake files; the fluted
// tube's mesh is made by `python3 examples/make_meshes.py
// cylinder_fluted.obj` (scripts/demo does it). Without it the plain tube's
// map stands in, and the summary says so. ONDLE_BENCH_MODULE=PATH renders
// the uninstrumented frames through another build of the module, and
// ONDLE_BENCH_STATS_MODULE=PATH the timed ones through another instrumented
// build (one that exports ondleShadeLockStats), to measure before and after.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_args.h"
#include "bench/run_times.h"
#include "hostsim/base/thread_limit.h"
#include "hostsim/cli/json_scene_build.h"
#include "hostsim/cli/module_loader.h"
#include "hostsim/io/image_writer.h"
#include "hostsim/io/json_scene.h"
#include "hostsim/render/renderer.h"
#include "hostsim/services/host.h"
#include "plugin/shade_lock_stats.h"

using namespace hostsim;
namespace fs = std::filesystem;

namespace {

const std::string kExamples = std::string(ONDLE_SOURCE_DIR) + "/examples/";
const int kThreadCounts[] = {1, 2, 4, 8, 16};

int frameWidth = 1280, frameHeight = 720, mapSize = 1024;
bool flutedMapStandsIn = false;

struct SceneFile {
    const char *name;     // examples/NAME.json
    const char *bake;     // the bake scene of its map
    const char *bakeFrom; // the bake's object
};
const SceneFile kScenes[] = {{"cylinder_bent", "cylinder_bake", "Cylinder"},
                             {"plain_bent_mapped", "fluted_bake", "Tube"}};

// Bakes a scene's map into a temporary file, in a Host of its own that is
// gone before the scene's Host is made (only the newest Host answers).
fs::path bakeMap(const SceneFile &scene) {
    std::string bake = scene.bake, object = scene.bakeFrom;
    if (bake == "fluted_bake" && !fs::exists(kExamples + "cylinder_fluted.obj")) {
        bake = "cylinder_bake", object = "Cylinder";
        flutedMapStandsIn = true;
    }
    const fs::path file = fs::temp_directory_path() / ("ondle-bench-" + std::string(scene.name) +
                                                       "-" + std::to_string(getpid()) + ".png");
    Host bakeHost;
    LoadedModule bakeModule(ONDLE_MODULE_PATH);
    BuiltScene built = buildScene(parseSceneFile(kExamples + bake + ".json"), bakeHost, bakeModule);
    RenderSettings s;
    s.pass = Pass::Surface;
    s.shaders = moduleShaderCalls();
    writeImage(file.string(),
               bakeObject(bakeHost.scene(), *bakeHost.scene().objectByName(object), mapSize, s));
    built.shaders.clear();
    removeShaders(bakeHost.scene());
    return file;
}

// A module path from the environment, or the one built beside the benchmark.
std::string pathOr(const char *variable, const char *built) {
    const char *other = std::getenv(variable);
    return other && *other ? other : built;
}

// One scene built over one module.
struct Fixture {
    std::string scene;
    bool instrumented;
    fs::path mapFile;
    std::unique_ptr<Host> host;
    std::unique_ptr<LoadedModule> module;
    BuiltScene built;

    Fixture(const SceneFile &file, bool instrumented_, const fs::path &map)
        : scene(file.name), instrumented(instrumented_), mapFile(map) {
        SceneSettings parsed = parseSceneFile(kExamples + scene + ".json");
        parsed.images.at(0).file = mapFile.string();
        host = std::make_unique<Host>();
        module = std::make_unique<LoadedModule>(
            instrumented ? pathOr("ONDLE_BENCH_STATS_MODULE", ONDLE_STATS_MODULE_PATH)
                         : pathOr("ONDLE_BENCH_MODULE", ONDLE_MODULE_PATH));
        built = buildScene(parsed, *host, *module);
    }
    ~Fixture() {
        built.shaders.clear();
        removeShaders(host->scene());
        module.reset();
        host.reset();
    }

    ondle::ShadeLockStats *stats() const {
        void *handle = dlopen(module->path().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            return nullptr;
        auto *get =
            reinterpret_cast<OndleShadeLockStatsFunc *>(dlsym(handle, "ondleShadeLockStats"));
        dlclose(handle);
        return get ? get() : nullptr;
    }
};

std::map<std::string, fs::path> maps; // by scene, baked once
std::unique_ptr<Fixture> live;        // one at a time

Fixture &use(const SceneFile &file, bool instrumented) {
    if (live && live->scene == file.name && live->instrumented == instrumented)
        return *live;
    live.reset();
    fs::path &map = maps[file.name];
    if (map.empty())
        map = bakeMap(file);
    live = std::make_unique<Fixture>(file, instrumented, map);
    return *live;
}

RenderSettings settingsFor(bool withShader, int threads) {
    RenderSettings s;
    s.width = frameWidth;
    s.height = frameHeight;
    s.threads = threads;
    if (withShader)
        s.shaders = moduleShaderCalls();
    return s;
}

void frame(benchmark::State &state, const SceneFile *file, bool withShader, int threads) {
    Fixture &f = use(*file, false);
    const ThreadLimit limit(threads);
    const RenderSettings s = settingsFor(withShader, threads);
    Scene &scene = f.host->scene();
    for (auto _ : state) {
        RenderImage image = renderView(scene, *scene.cameras.front(), s);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

// Per-spot figures of the instrumented module, by scene and thread count.
struct HoldFigures {
    double nsPerSpot = 0, spotsPerFrame = 0, waitsPerFrame = 0, waitCpuMsPerFrame = 0,
           sleepsPerFrame = 0;
};
std::map<std::string, std::map<int, HoldFigures>> holds;

void held(benchmark::State &state, const SceneFile *file, int threads) {
    Fixture &f = use(*file, true);
    ondle::ShadeLockStats *stats = f.stats();
    if (!stats) {
        state.SkipWithError("the instrumented module exports no counters");
        return;
    }
    const ThreadLimit limit(threads);
    const RenderSettings s = settingsFor(true, threads);
    Scene &scene = f.host->scene();
    stats->reset();
    for (auto _ : state) {
        RenderImage image = renderView(scene, *scene.cameras.front(), s);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    const double frames = double(state.iterations());
    const double spots = double(stats->holds.load());
    HoldFigures h;
    h.nsPerSpot = spots > 0 ? double(stats->heldNanos.load()) / spots : 0;
    h.spotsPerFrame = spots / frames;
    h.waitsPerFrame = double(stats->waits.load()) / frames;
    h.waitCpuMsPerFrame = 1e-6 * double(stats->waitCpuNanos.load()) / frames;
    h.sleepsPerFrame = double(stats->sleeps.load()) / frames;
    holds[file->name][threads] = h;
    state.counters["held_ns_per_spot"] = h.nsPerSpot;
    state.counters["spots_per_frame"] = h.spotsPerFrame;
    state.counters["waits_per_frame"] = h.waitsPerFrame;
    state.counters["wait_cpu_ms_per_frame"] = h.waitCpuMsPerFrame;
    state.counters["sleeps_per_frame"] = h.sleepsPerFrame;
}

// What one steady_clock reading costs: a timed hold includes one.
double clockNanos() {
    constexpr int kReads = 1 << 20;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point t{};
    for (int i = 0; i < kReads; ++i)
        benchmark::DoNotOptimize(t = std::chrono::steady_clock::now());
    return std::chrono::duration<double, std::nano>(t - start).count() / kReads;
}

std::string frameName(const SceneFile &file, bool withShader, int threads) {
    return std::string("frame/") + file.name + (withShader ? "/with shader/" : "/without shader/") +
           std::to_string(threads);
}
std::string heldName(const SceneFile &file, int threads) {
    return std::string("held/") + file.name + "/" + std::to_string(threads);
}

} // namespace

int main(int argc, char **argv) {
    const bool minTimeGiven = ondlebench::minTimeGiven(argc, argv);
    if (ondlebench::smokeRun(argc, argv))
        frameWidth = 160, frameHeight = 90, mapSize = 128;
    benchmark::Initialize(&argc, argv);
    for (const SceneFile &file : kScenes) {
        for (bool withShader : {false, true})
            for (int threads : kThreadCounts) {
                ondlebench::wallClockRun(
                    benchmark::RegisterBenchmark(frameName(file, withShader, threads).c_str(),
                                                 frame, &file, withShader, threads),
                    minTimeGiven, 1.0);
            }
        for (int threads : {1, 16}) {
            ondlebench::wallClockRun(
                benchmark::RegisterBenchmark(heldName(file, threads).c_str(), held, &file, threads),
                minTimeGiven, 1.0);
        }
    }
    ondlebench::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    live.reset();
    for (const auto &entry : maps) {
        std::error_code ec;
        fs::remove(entry.second, ec);
    }

    const auto timeOf = [&](const std::string &name) { return times.of(name); };
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    for (const SceneFile &file : kScenes) {
        std::printf("\n%s, %d x %d%s\n", file.name, frameWidth, frameHeight,
                    std::string(file.name) == "plain_bent_mapped" && flutedMapStandsIn
                        ? " (the plain tube's map stands in: no cylinder_fluted.obj)"
                        : "");
        std::printf("%8s %14s %9s %14s %9s %16s\n", "threads", "without ms", "speed-up", "with ms",
                    "speed-up", "with / without");
        const double without1 = timeOf(frameName(file, false, 1));
        const double with1 = timeOf(frameName(file, true, 1));
        for (int threads : kThreadCounts) {
            const double without = timeOf(frameName(file, false, threads));
            const double with = timeOf(frameName(file, true, threads));
            std::printf("%8d %14.1f %9.2f %14.1f %9.2f %16.2f\n", threads, 1e3 * without,
                        ratio(without1, without), 1e3 * with, ratio(with1, with),
                        ratio(with, without));
        }
        for (const auto &[threads, h] : holds[file.name])
            std::printf("held under ShadeLock, %2d thread%s: %7.1f ns per spot (%.0f spots, "
                        "%.0f waits, %.2f ms of waiters' CPU, %.0f sleeps per frame)\n",
                        threads, threads == 1 ? " " : "s", h.nsPerSpot, h.spotsPerFrame,
                        h.waitsPerFrame, h.waitCpuMsPerFrame, h.sleepsPerFrame);
    }
    std::printf("\none steady_clock reading, part of every timed hold: %.1f ns\n", clockNanos());
    benchmark::Shutdown();
    return 0;
}
