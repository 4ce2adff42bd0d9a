// The host's own normal at a spot by the object's NormalRule, per spot built
// (SpotBuilder::build, which sums the polygon's vertex normals): the plain
// sum of face normals (the baseline, and the default for a mesh without
// file normals) against the angle-weighted sum, the file's normals in the
// rest pose, and the file's normals carried into a deformed pose. A sphere
// of 256 x 128 faces, 4096 spots on polygons spread over it. The ratios
// are printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_args.h"
#include "bench/run_times.h"
#include "hostsim/render/spot_builder.h"
#include "hostsim/scene/deformers.h"
#include "hostsim/scene/mesh_builders.h"

using namespace hostsim;

namespace {

enum Variant { kUnweighted, kAngle, kFileRest, kFileCarried };

struct Fixture {
    Scene scene;
    Object *object = nullptr;
    Surface *surface = nullptr;
    std::vector<SpotRequest> spots;

    Fixture() {
        object = &scene.addObject("Ball");
        object->mesh() = makeUVSphere(256, 128, 1.0);
        surface = &scene.addSurface(kBuilderSurface, "Ball");
        surface->smoothingAngle = 89.5 * 3.14159265358979323846 / 180.0;
        std::mt19937 random(7);
        const Mesh &mesh = object->mesh();
        std::uniform_int_distribution<int> polygon(0, static_cast<int>(mesh.polygons.size()) - 1);
        std::uniform_real_distribution<double> share(0.0, 0.5);
        for (int i = 0; i < 4096; ++i) {
            SpotRequest r;
            r.polygon = polygon(random);
            const int n =
                static_cast<int>(mesh.polygons[static_cast<size_t>(r.polygon)].vertices.size());
            r.vertexWeights = SpotBuilder::fanWeights(n, 0, share(random), share(random));
            spots.push_back(r);
        }
    }

    // The object as the variant has it: its rule, file normals (the plain
    // sums, written into the polygons) and pose.
    void prepare(Variant v) {
        Mesh &mesh = object->mesh();
        object->normals = {};
        mesh.otherPositions.clear();
        for (Polygon &p : mesh.polygons)
            p.normals.clear();
        if (v == kAngle)
            object->normals.weighting = NormalWeighting::Angle;
        if (v == kFileRest || v == kFileCarried) {
            const SpotBuilder plain(*object, surface);
            for (size_t p = 0; p < mesh.polygons.size(); ++p)
                for (size_t i = 0; i < mesh.polygons[p].vertices.size(); ++i) {
                    const Vec3 n = plain.vertexNormal(static_cast<int>(p), static_cast<int>(i));
                    mesh.polygons[p].normals.push_back({static_cast<float>(n[0]),
                                                        static_cast<float>(n[1]),
                                                        static_cast<float>(n[2])});
                }
        }
        if (v == kFileCarried)
            bend(mesh, 1.0);
    }
};

Fixture *gFixture = nullptr;

void buildSpots(benchmark::State &state, Variant v) {
    Fixture &f = *gFixture;
    f.prepare(v);
    const SpotBuilder builder(*f.object, f.surface);
    double sink = 0.0;
    for (auto _ : state)
        for (const SpotRequest &r : f.spots) {
            const LWShaderAccess a = builder.build(r);
            sink += a.wNorm[0];
        }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.spots.size()));
}

} // namespace

int main(int argc, char **argv) {
    const bool minTime = ondlebench::minTimeGiven(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    gFixture = &fixture;
    const struct {
        const char *name;
        Variant variant;
    } runs[] = {{"unweighted", kUnweighted},
                {"angle", kAngle},
                {"file_rest", kFileRest},
                {"file_carried", kFileCarried}};
    for (const auto &r : runs)
        ondlebench::wallClockRun(benchmark::RegisterBenchmark(r.name, buildSpots, r.variant),
                                 minTime, 0.5);
    ondlebench::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    const double base = times.of("unweighted");
    if (base > 0.0) {
        std::printf("\nper spot, against the plain sum (%.0f ns a spot):\n",
                    1e9 * base / static_cast<double>(fixture.spots.size()));
        for (const auto &r : runs)
            if (times.of(r.name) > 0.0)
                std::printf("  %-13s %.2fx\n", r.name, times.of(r.name) / base);
    }
    benchmark::Shutdown();
    return 0;
}
