// Frame time of the example scene (the bent cylinder with its normal map) at
// 1280 x 720: with the shader and without it, on one thread and on all
// cores. The ratios are printed after the runs, against the baseline
// measured in the same process: the shader's cost (with / without) and the
// scaling (one thread / all cores).
#include <benchmark/benchmark.h>

#include <oneapi/tbb/info.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_args.h"
#include "hostsim/host.h"
#include "hostsim/io/image_writer.h"
#include "hostsim/io/json_scene.h"
#include "hostsim/io/json_scene_build.h"
#include "hostsim/module_loader.h"
#include "hostsim/render/renderer.h"

using namespace hostsim;
namespace fs = std::filesystem;

namespace {

// The bent cylinder scene with the map baked for it, made once.
struct Fixture {
    fs::path mapFile;
    std::unique_ptr<Host> host;
    std::unique_ptr<LoadedModule> module;
    BuiltScene built;

    Fixture() {
        const std::string examples = std::string(ONDLE_SOURCE_DIR) + "/examples/";
        mapFile =
            fs::temp_directory_path() / ("ondle-bench-map-" + std::to_string(getpid()) + ".png");
        {
            Host bakeHost;
            LoadedModule bakeModule(ONDLE_MODULE_PATH);
            BuiltScene bake =
                buildScene(parseSceneFile(examples + "cylinder_bake.json"), bakeHost, bakeModule);
            RenderSettings s;
            s.pass = Pass::Surface;
            s.shaders = moduleShaderCalls();
            writeImage(
                mapFile.string(),
                bakeObject(bakeHost.scene(), *bakeHost.scene().objectByName("Cylinder"), 512, s));
            bake.shaders.clear();
            removeShaders(bakeHost.scene());
        }
        SceneSettings parsed = parseSceneFile(examples + "cylinder_bent.json");
        parsed.images.at(0).file = mapFile.string();
        host = std::make_unique<Host>();
        module = std::make_unique<LoadedModule>(ONDLE_MODULE_PATH);
        built = buildScene(parsed, *host, *module);
    }
    ~Fixture() {
        built.shaders.clear();
        removeShaders(host->scene());
        module.reset();
        host.reset();
        std::error_code ec;
        fs::remove(mapFile, ec);
    }
};

Fixture *gFixture = nullptr;

void frame(benchmark::State &state, bool withShader, int threads) {
    RenderSettings s;
    s.width = 1280;
    s.height = 720;
    s.threads = threads;
    if (withShader)
        s.shaders = moduleShaderCalls();
    Scene &scene = gFixture->host->scene();
    for (auto _ : state) {
        RenderImage image = renderView(scene, *scene.cameras.front(), s);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

// Keeps the mean wall time of each run by name, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                seconds[r.benchmark_name()] = r.real_accumulated_time / r.iterations;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char **argv) {
    const bool minTimeGiven = ondlebench::minTimeGiven(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    gFixture = &fixture;
    const int cores = tbb::info::default_concurrency();
    const std::string all = "all cores (" + std::to_string(cores) + ")";
    struct Variant {
        std::string name;
        bool shader;
        int threads;
    };
    const Variant variants[] = {{"frame/without shader/1 thread", false, 1},
                                {"frame/with shader/1 thread", true, 1},
                                {"frame/without shader/" + all, false, 0},
                                {"frame/with shader/" + all, true, 0}};
    for (const Variant &v : variants) {
        auto *b = benchmark::RegisterBenchmark(v.name.c_str(), frame, v.shader, v.threads)
                      ->Unit(benchmark::kMillisecond)
                      ->UseRealTime();
        if (!minTimeGiven)
            b->MinTime(0.5);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto &t = reporter.seconds;
    // Run names carry the run's options after the registered name.
    auto timeOf = [&](const std::string &name) {
        for (const auto &entry : t)
            if (entry.first.rfind(name + "/", 0) == 0 || entry.first == name)
                return entry.second;
        return 0.0;
    };
    auto ratio = [&](const std::string &a, const std::string &b) {
        const double ta = timeOf(a), tb = timeOf(b);
        return tb > 0.0 ? ta / tb : 0.0;
    };
    std::printf("\nshader cost, 1 thread:     with / without = %.2f\n",
                ratio(variants[1].name, variants[0].name));
    std::printf("shader cost, %s: with / without = %.2f\n", all.c_str(),
                ratio(variants[3].name, variants[2].name));
    std::printf("scaling without shader:    1 thread / %s = %.2f\n", all.c_str(),
                ratio(variants[0].name, variants[2].name));
    std::printf("scaling with shader:       1 thread / %s = %.2f\n", all.c_str(),
                ratio(variants[1].name, variants[3].name));
    benchmark::Shutdown();
    return 0;
}
