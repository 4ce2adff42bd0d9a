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
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "bench/bench_args.h"
#include "hostsim/host.h"
#include "hostsim/module_loader.h"
#include "hostsim/render/spot_builder.h"
#include "hostsim/scene/mesh_builders.h"
#include "hostsim/scene/panels.h"
#include "hostsim/scene/shaders.h"
#include "hostsim/scene/texture_building.h"

namespace {

constexpr int kColumns = 316, kRows = 317; // 100,172 quads
constexpr int kSpots = 1 << 16;
constexpr int kMapSize = 512;

struct World {
    hostsim::Host host;
    std::unique_ptr<hostsim::LoadedModule> module;
    hostsim::Object *object = nullptr;
    hostsim::Surface *surface = nullptr;
    std::unique_ptr<hostsim::SpotBuilder> spots;
    std::vector<hostsim::SpotRequest> requests;

    World() {
        hostsim::Scene &scene = host.scene();
        object = &scene.addObject("grid");
        object->mesh() = hostsim::makeGrid(kColumns, kRows, 1.0 / kColumns);
        hostsim::Mesh &mesh = object->mesh();
        mesh.otherPositions = mesh.basePositions;
        for (auto &p : mesh.otherPositions) // bend up along x
            p[2] += 0.5f * p[0] * p[0];
        surface = &scene.addSurface(hostsim::kBuilderSurface, "grid");
        surface->smoothingAngle = 1.0;

        module = std::make_unique<hostsim::LoadedModule>(ONDLE_MODULE_PATH);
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
            const int polygon = int(next() * kColumns * kRows) % (kColumns * kRows);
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

World *world = nullptr;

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
    benchmark::Initialize(&argc, argv);
    World w;
    world = &w;
    for (int n : threadCounts()) {
        for (auto *b : {benchmark::RegisterBenchmark("Host", Host),
                        benchmark::RegisterBenchmark("Shader", Shader)}) {
            b->Threads(n)->UseRealTime();
            if (minTime > 0)
                b->MinTime(minTime);
        }
    }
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
    benchmark::Shutdown();
    return 0;
}
