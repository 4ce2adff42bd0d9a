// What reading a tangent-space map costs a texture lookup: an image layer
// that turns its normal into object space through the rest frame at the
// spot, against the same image read as an object-space map (the plainest
// correct lookup, which a map converted to object space beforehand gets),
// in the same process, alone and with 16 threads at once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_args.h"
#include "hostsim/render/rest_tangent_frames.h"
#include "hostsim/scene/mesh_builders.h"
#include "hostsim/scene/param_world.h"
#include "hostsim/scene/texture.h"
#include "hostsim/scene/texture_building.h"

using namespace hostsim;

namespace {

// A grid of this many cells each way, one quad to a cell.
constexpr int kCells = 64;
constexpr int kSpots = 4096;

// Both textures hold one layer over the same image in the same scene and differ only in the
// tangent-space flag, so a difference in time comes from turning the normal. Everything is filled
// in here, before a run starts, and the benchmark threads only read it through a const reference.
struct Fixture {
    Scene scene;
    Texture *objectMap = nullptr, *tangentMap = nullptr;
    std::vector<LWMicropol> spots;

    Fixture() {
        Object &grid = scene.addObject("Grid");
        grid.mesh() = makeGrid(kCells, kCells, 1.0, "Default"); // with UVs across it
        Mesh &mesh = grid.mesh();
        // The heights go in before restTangentFrames below, which works from the mesh as it stands
        // at that call.
        for (Vec3f &p : mesh.basePositions)
            p[2] = 0.2f * std::sin(p[0] * 0.3f) * std::cos(p[1] * 0.2f); // not flat
        scene.addSurface("Default", "Grid").smoothingAngle = 1.5;
        grid.restTangentFrames = restTangentFrames(scene, grid);

        std::vector<float> rgba;
        // The fixed seed gives the same map and the same spots in every run of one build, so times
        // can be compared from run to run.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> tilt(0.3f, 0.7f);
        for (int i = 0; i < 256 * 256; ++i)
            rgba.insert(rgba.end(), {tilt(random), tilt(random), 0.9f, 1.0f});
        Image *image = makeImage(scene, "map", 256, 256, rgba);
        ImageLayerOptions options = uvImageLayer();
        objectMap = scene.params->createTexture(LWVPDT_COLOR, "object", nullptr, nullptr);
        addImageLayer(scene, *objectMap, image, options);
        options.tangentSpace = true;
        tangentMap = scene.params->createTexture(LWVPDT_COLOR, "tangent", nullptr, nullptr);
        addImageLayer(scene, *tangentMap, image, options);

        // Spots all over the grid, each in one fan triangle of its quad.
        std::uniform_int_distribution<int> polygon(0, static_cast<int>(mesh.polygons.size()) - 1);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int i = 0; i < kSpots; ++i) {
            LWMicropol mp{};
            const int p = polygon(random);
            const Polygon &poly = mesh.polygons[static_cast<std::size_t>(p)];
            // A uniform point in a triangle: a pair from the far half of the unit square is folded
            // back. For example a = 0.7, b = 0.6 sums to 1.3 and becomes 0.3 and 0.4, which leaves
            // 0.3 for the first corner.
            double a = unit(random), b = unit(random);
            if (a + b > 1)
                a = 1 - a, b = 1 - b;
            // Even spots take corners 0, 1, 2 of the quad and odd ones 0, 2, 3. The corner left
            // out keeps the weight 0 that `mp{}` gave it, so the four weights still sum to 1.
            const int triangle = i % 2;
            const int corners[3] = {0, triangle + 1, triangle + 2};
            const double weights[3] = {1 - a - b, a, b};
            for (int k = 0; k < 4; ++k)
                mp.verts[k] = pointHandle(poly.vertices[static_cast<std::size_t>(k)]);
            for (int c = 0; c < 3; ++c)
                mp.weights[corners[c]] = static_cast<float>(weights[c]);
            mp.objID = grid.id();
            mp.polygon = polygonHandle(p);
            spots.push_back(mp);
        }
    }
};

// Set by main around the runs, because a registered function gets only its state and the arguments
// bound to it.
Fixture *gFixture = nullptr;

void lookups(benchmark::State &state, bool tangent) {
    const Fixture &f = *gFixture;
    const Texture &texture = tangent ? *f.tangentMap : *f.objectMap;
    const double base[3] = {0, 0, 0};
    // Threads start 97 spots apart, the sixteenth at 15 * 97 = 1455, so that they do not all read
    // the same spots in step. The index wraps at the end of the list.
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 97;
    for (auto _ : state) {
        double out[3];
        // Both the returned value and `out` are kept alive, or the optimiser could drop the lookup
        // being timed.
        benchmark::DoNotOptimize(
            evaluateTexture(texture, &f.spots[i % f.spots.size()], base, out, &f.scene));
        benchmark::DoNotOptimize(out);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

// Notes each run's time before passing the runs on to the console, for the ratios main prints at
// the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        // Only plain, successful runs count, not the mean or median rows of repetitions. The
        // thread count joins the key because both thread counts are registered under one name:
        // "lookup/object-space map/16". Half a second over 5,000,000 iterations is stored as 100
        // ns.
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
                nanos[r.run_name.function_name + "/" + std::to_string(r.threads)] =
                    1e9 * r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanos;
};

} // namespace

int main(int argc, char **argv) {
    // Asked before Initialize, which takes the flags it knows out of argv.
    const bool minTimeGiven = ondlebench::minTimeGiven(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    gFixture = &fixture;
    {
        // The tangent-space layer must really turn its normal: else the two
        // would measure the same work.
        const double base[3] = {0, 0, 0};
        double a[3], b[3];
        evaluateTexture(*fixture.objectMap, &fixture.spots[0], base, a, &fixture.scene);
        const double coverage =
            evaluateTexture(*fixture.tangentMap, &fixture.spots[0], base, b, &fixture.scene);
        // Written as a negation so that a NaN coverage fails too. One differing component is
        // enough to pass.
        if (!(coverage > 0.0) || (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])) {
            std::fprintf(stderr, "the tangent-space layer gave no converted normal\n");
            return 1;
        }
    }
    const int threadCounts[] = {1, 16};
    for (int threads : threadCounts)
        for (bool tangent : {false, true}) {
            auto *b = benchmark::RegisterBenchmark(
                tangent ? "lookup/tangent-space map" : "lookup/object-space map", lookups, tangent);
            // Wall time decides how long a run lasts; CPU time would add up the work of the 16
            // threads.
            b->Threads(threads)->UseRealTime();
            if (!minTimeGiven)
                b->MinTime(0.5);
        }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The fixture is a local of main, so the pointer is dropped once no run can use it.
    gFixture = nullptr;
    const auto &t = reporter.nanos;
    for (int threads : threadCounts) {
        const std::string suffix = "/" + std::to_string(threads);
        const auto a = t.find("lookup/object-space map" + suffix);
        const auto b = t.find("lookup/tangent-space map" + suffix);
        // A run that was filtered out or failed has no entry, and its pair is then left unprinted.
        if (a != t.end() && b != t.end() && a->second > 0)
            std::printf("tangent-space lookup vs object-space lookup, %2d threads: %.2fx the "
                        "time (%.0f against %.0f ns)\n",
                        threads, b->second / a->second, b->second, a->second);
    }
    benchmark::Shutdown();
    return 0;
}
