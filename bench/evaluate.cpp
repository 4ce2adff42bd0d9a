// The shader's evaluation in "Do normal mapping" mode on a 100k-quad grid
// whose deformed pose is bent, with an image-map normal map in UV
// projection, through the built module, as render threads call it.
//
// Two families, each at 1, 2, 4, 8 and all hardware threads:
//  - Host: the host's own work per spot (building the shader access record);
//  - Shader: the same plus the shader's evaluate.
// Counters: spots/s over all threads (real time), "ratio" = spots/s over the
// same family's one-thread figure from this run. The summary at the end
// repeats both and the shader's share of the time per spot.
//
// ColdFrame: the first frame of a render of a 1M-quad grid, whose first
// request builds the object's adjacency cache under ShadeLock while the
// other threads wait for it, on 16 threads, against the same frame once the
// cache is built (the baseline, in the same iteration). Counters: the cold
// and the warm frame's wall time and CPU time over all threads, the build on
// its own, and what the waiters burnt: the cold frame's CPU time less the
// warm frame's and the build's, and (build_waiters_cpu_s) the CPU time of
// the other threads' first spots, which wait for the build. The
// instrumented module's run also gives the waiters' CPU time counted inside
// the lock over the whole cold frame and how often they slept.
// ONDLE_BENCH_MODULE=PATH measures another build of the module (say, of an
// older commit) in place of this one.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "bench/bench_args.h"
#include "hostsim/cli/module_loader.h"
#include "hostsim/cli/shaders.h"
#include "hostsim/render/spot_builder.h"
#include "hostsim/scene/mesh_builders.h"
#include "hostsim/scene/texture_building.h"
#include "hostsim/services/host.h"
#include "hostsim/services/panels.h"
#include "plugin/shade_lock_stats.h"

namespace {

constexpr int kColumns = 316, kRows = 317; // 100,172 quads
int coldSide = 1000;                       // 1,000,000 quads; less in a smoke run
constexpr int kSpots = 1 << 16;
constexpr int kMapSize = 512;
constexpr int kColdThreads = 16;
constexpr int kColdSpotsPerThread = 8192;

std::string plainModulePath() {
    const char *other = std::getenv("ONDLE_BENCH_MODULE");
    return other && *other ? other : ONDLE_MODULE_PATH;
}

struct World {
    hostsim::Host host;
    std::unique_ptr<hostsim::LoadedModule> module;
    hostsim::Object *object = nullptr;
    hostsim::Surface *surface = nullptr;
    std::unique_ptr<hostsim::SpotBuilder> spots;
    std::vector<hostsim::SpotRequest> requests;
    int columns, rows;

    World(int columns_, int rows_, const std::string &modulePath) : columns(columns_), rows(rows_) {
        hostsim::Scene &scene = host.scene();
        object = &scene.addObject("grid");
        object->mesh() = hostsim::makeGrid(columns, rows, 1.0 / columns);
        hostsim::Mesh &mesh = object->mesh();
        mesh.otherPositions = mesh.basePositions;
        for (auto &p : mesh.otherPositions) // bend up along x
            p[2] += 0.5f * p[0] * p[0];
        surface = &scene.addSurface(hostsim::kBuilderSurface, "grid");
        surface->smoothingAngle = 1.0;

        module = std::make_unique<hostsim::LoadedModule>(modulePath);
        auto handler = hostsim::activateShaderHandler(*module);
        auto slot = hostsim::addShader(*surface, handler);
        if (!slot)
            throw std::runtime_error("the shader could not be created");
        // A bumpy object-space map.
        std::vector<float> pixels;
        for (int y = 0; y < kMapSize; ++y)
            for (int x = 0; x < kMapSize; ++x) {
                const double nx = 0.3 * std::sin(x * 0.2), ny = 0.3 * std::cos(y * 0.15);
                const double nz = std::sqrt(1 - nx * nx - ny * ny);
                pixels.insert(pixels.end(), {float((nx + 1) / 2), float((ny + 1) / 2),
                                             float((nz + 1) / 2), 1.0f});
            }
        hostsim::Image *image = hostsim::makeImage(scene, "bumps", kMapSize, kMapSize, pixels);
        spots = std::make_unique<hostsim::SpotBuilder>(*object, surface);
        requests.reserve(kSpots);
        unsigned seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) / double(1u << 24);
        };
        for (int i = 0; i < kSpots; ++i) {
            const int polygon = int(next() * columns * rows) % (columns * rows);
            const double u = next(), v = next();
            requests.push_back(
                {polygon, {(1 - u) * (1 - v), u * (1 - v), u * v, (1 - u) * v}, {0.5, 0.5, 3.0}});
        }
        attachMap(image);
        hostsim::initShaders(scene, 0);
        hostsim::newTimeShaders(scene, 0, 0.0);
        // Build the adjacency cache before timing: the first request of a
        // render does that once.
        LWShaderAccess a = spots->build(requests[0]);
        hostsim::evaluateShaders(*surface, a);
    }

    void attachMap(hostsim::Image *image) {
        const auto &slot = *surface->shaders.front();
        LWInterface ui{};
        ui.inst = slot.instance;
        module->activate(LWSHADER_ICLASS, "Ondle_NormalMap", LWINTERFACE_VERSION,
                         hostsim::Host::global(), &ui);
        // The parameter is reached as the host's panel reaches it: 0x8002.
        LWVParmID param = nullptr;
        if (ui.panel)
            if (hostsim::Panel *panel = hostsim::panelRegistry().find(ui.panel))
                param = static_cast<LWVParmID>(panel->get(panel->instance, 0x8002));
        if (!param || !hostsim::addImageLayer(host.scene(), param, image, hostsim::uvImageLayer()))
            throw std::runtime_error("the normal map could not be attached");
    }

    ~World() {
        hostsim::cleanupShaders(host.scene());
        hostsim::removeShaders(host.scene());
        module.reset();
    }
};

// One world at a time: each has its own Host, and only the newest Host
// answers the module's services.
std::unique_ptr<World> liveWorld;
World *world = nullptr;

void useWorld(int columns, int rows, const std::string &modulePath) {
    if (liveWorld && liveWorld->columns == columns && liveWorld->rows == rows &&
        liveWorld->module->path() == modulePath)
        return;
    world = nullptr;
    liveWorld.reset();
    liveWorld = std::make_unique<World>(columns, rows, modulePath);
    world = liveWorld.get();
}

void useSmallWorld(const benchmark::State &) {
    useWorld(kColumns, kRows, plainModulePath());
}

void runSpots(benchmark::State &state, bool shade) {
    const size_t stride = size_t(state.threads());
    size_t i = size_t(state.thread_index());
    for (auto _ : state) {
        LWShaderAccess a = world->spots->build(world->requests[i % kSpots]);
        if (shade)
            hostsim::evaluateShaders(*world->surface, a);
        benchmark::DoNotOptimize(a.wNorm[0]);
        i += stride;
    }
    state.SetItemsProcessed(state.iterations());
}

void Host(benchmark::State &state) {
    runSpots(state, false);
}
void Shader(benchmark::State &state) {
    runSpots(state, true);
}

// ---- The cold first frame ----------------------------------------------------

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

using Clock = std::chrono::steady_clock;

struct FrameCost {
    double wall = 0, cpu = 0; // seconds; cpu over all threads
    // The CPU time of each thread's first spot, over all threads but the
    // one whose first spot took longest: in a cold frame that one built the
    // cache, and the others' first spots waited for it.
    double firstSpotWaits = 0;
};

// One frame's spots shaded by kColdThreads threads, each thread a share of
// the spots, as the tiles of a render would share them.
FrameCost shadeFrame() {
    std::vector<double> cpu(kColdThreads, 0.0), first(kColdThreads, 0.0);
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int t = 0; t < kColdThreads; ++t)
        threads.emplace_back([t, &cpu, &first] {
            const double before = threadCpuSeconds();
            for (int j = 0; j < kColdSpotsPerThread; ++j) {
                const auto &request = world->requests[size_t(t + kColdThreads * j) % kSpots];
                LWShaderAccess a = world->spots->build(request);
                hostsim::evaluateShaders(*world->surface, a);
                benchmark::DoNotOptimize(a.wNorm[0]);
                if (j == 0)
                    first[size_t(t)] = threadCpuSeconds() - before;
            }
            cpu[size_t(t)] = threadCpuSeconds() - before;
        });
    for (auto &th : threads)
        th.join();
    FrameCost cost;
    cost.wall = std::chrono::duration<double>(Clock::now() - start).count();
    double longest = 0;
    for (int t = 0; t < kColdThreads; ++t) {
        cost.cpu += cpu[size_t(t)];
        cost.firstSpotWaits += first[size_t(t)];
        longest = std::max(longest, first[size_t(t)]);
    }
    cost.firstSpotWaits -= longest;
    return cost;
}

// Every render starts with the caches dropped.
void startRender() {
    hostsim::cleanupShaders(world->host.scene());
    hostsim::initShaders(world->host.scene(), 0);
    hostsim::newTimeShaders(world->host.scene(), 0, 0.0);
}

ondle::ShadeLockStats *statsOf(const World &w) {
    void *handle = dlopen(w.module->path().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    auto *get = reinterpret_cast<OndleShadeLockStatsFunc *>(dlsym(handle, "ondleShadeLockStats"));
    dlclose(handle);
    return get ? get() : nullptr;
}

void ColdFrame(benchmark::State &state, bool instrumented) {
    useWorld(coldSide, coldSide, instrumented ? ONDLE_STATS_MODULE_PATH : plainModulePath());
    ondle::ShadeLockStats *stats = instrumented ? statsOf(*world) : nullptr;
    if (instrumented && !stats) {
        state.SkipWithError("the instrumented module exports no counters");
        return;
    }
    FrameCost cold, warm;
    double build = 0, waitCpu = 0, sleeps = 0, buildWaits = 0;
    for (auto _ : state) {
        // The build alone: one request on one thread with the caches dropped.
        startRender();
        const double before = threadCpuSeconds();
        LWShaderAccess a = world->spots->build(world->requests[0]);
        hostsim::evaluateShaders(*world->surface, a);
        build += threadCpuSeconds() - before;

        startRender();
        if (stats)
            stats->reset();
        const FrameCost c = shadeFrame();
        if (stats) {
            waitCpu += 1e-9 * double(stats->waitCpuNanos.load());
            sleeps += double(stats->sleeps.load());
        }
        const FrameCost w = shadeFrame(); // the same frame, the cache built
        cold.wall += c.wall, cold.cpu += c.cpu, warm.wall += w.wall, warm.cpu += w.cpu;
        buildWaits += c.firstSpotWaits;
    }
    const double n = double(state.iterations());
    state.counters["cold_wall_s"] = cold.wall / n;
    state.counters["warm_wall_s"] = warm.wall / n;
    state.counters["cold_cpu_s"] = cold.cpu / n;
    state.counters["warm_cpu_s"] = warm.cpu / n;
    state.counters["build_s"] = build / n;
    state.counters["waiters_cpu_s"] = (cold.cpu - warm.cpu - build) / n;
    state.counters["build_waiters_cpu_s"] = buildWaits / n;
    state.counters["ratio"] = cold.wall / warm.wall;
    if (stats) {
        state.counters["counted_wait_cpu_s"] = waitCpu / n;
        state.counters["sleeps"] = sleeps / n;
    }
}

std::vector<int> threadCounts() {
    std::vector<int> counts = {1, 2, 4, 8};
    const int all = int(std::thread::hardware_concurrency());
    if (all > 8)
        counts.push_back(all);
    return counts;
}

// Collects spots/s per family and thread count, adds the ratio counter.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::map<int64_t, double>> rates;

    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> copy = runs;
        for (Run &run : copy) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            // Real time per iteration, all threads together.
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const double rate = seconds > 0 ? 1.0 / seconds : 0;
            const std::string family = run.run_name.function_name;
            if (family != "Host" && family != "Shader")
                continue;
            rates[family][run.threads] = rate;
            const double base = rates[family].count(1) ? rates[family][1] : rate;
            run.counters["spots/s"] = benchmark::Counter(rate);
            run.counters["ratio"] = benchmark::Counter(base > 0 ? rate / base : 0);
        }
        ConsoleReporter::ReportRuns(copy);
    }
};

} // namespace

int main(int argc, char **argv) {
    const double minTime = ondlebench::minTimeGiven(argc, argv) ? 0.0 : 0.5;
    const bool smoke = ondlebench::smokeRun(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (int n : threadCounts()) {
        for (auto *b : {benchmark::RegisterBenchmark("Host", Host),
                        benchmark::RegisterBenchmark("Shader", Shader)}) {
            b->Threads(n)->UseRealTime()->Setup(useSmallWorld);
            if (minTime > 0)
                b->MinTime(minTime);
        }
    }
    if (smoke)
        coldSide = 200; // the suite's smoke run: every case, briefly
    for (bool instrumented : {false, true})
        benchmark::RegisterBenchmark(instrumented ? "ColdFrame/instrumented" : "ColdFrame",
                                     ColdFrame, instrumented)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(smoke ? 1 : 3);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%8s %14s %8s %14s %8s %14s\n", "threads", "host spots/s", "ratio",
                "shader spots/s", "ratio", "shader ns/spot");
    auto &host = reporter.rates["Host"];
    auto &shader = reporter.rates["Shader"];
    for (int n : threadCounts()) {
        if (!host.count(n) || !shader.count(n))
            continue;
        // The shader's own time per spot on one thread's clock.
        const double shaderNs = (1e9 / shader[n] - 1e9 / host[n]) * n;
        std::printf("%8d %14.0f %8.2f %14.0f %8.2f %14.1f\n", n, host[n], host[n] / host[1],
                    shader[n], shader[n] / shader[1], shaderNs);
    }
    world = nullptr;
    liveWorld.reset();
    benchmark::Shutdown();
    return 0;
}
