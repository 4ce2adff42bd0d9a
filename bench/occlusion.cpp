// Occlusion per spot at each quality level, with a ray cast that returns at
// once, against the floor: a loop that only draws the two random numbers and
// builds the direction of every sample. The ratio is the plug-in's own
// overhead per direction beyond the arithmetic it cannot avoid. Then the same
// with the stand-in host's Embree ray cast on a sphere of about 100k polygons,
// from inside (every ray hits) and from its outer surface (every ray leaves).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench/gradient_bench_support.h"
#include "gradient/occlusion.h"
#include "hostsim/render/render_state.h"
#include "hostsim/scene/mesh_builders.h"

using namespace ondle;

namespace {

double missAtOnce(const LWDVector, const LWDVector d) {
    return d[0] > 2.0 ? 1.0 : -1.0;
}

const int kInputs[] = {27, 28, 29, 30, 31};
const char *kLevelNames[] = {"Preview", "Low", "Medium", "High", "VeryHigh"};

void BM_Occlusion(benchmark::State &state) {
    OcclusionLevel level{};
    occlusionLevel(static_cast<int>(state.range(0)), level);
    const Vector3 position(0.1, 0.2, 0.3), normal(0.2, 0.9, -0.3);
    for (auto _ : state)
        benchmark::DoNotOptimize(sampleOcclusion(&missAtOnce, position, normal, level.bands,
                                                 level.sectors, level.lowerHalfBlocked));
    state.SetItemsProcessed(state.iterations() * level.bands * level.sectors);
}

// Two draws and one direction per sample, nothing else.
void BM_Floor(benchmark::State &state) {
    OcclusionLevel level{};
    occlusionLevel(static_cast<int>(state.range(0)), level);
    const Vector3 n = normalized({0.2, 0.9, -0.3});
    const HemisphereFrame f = hemisphereFrame(n);
    const double sectorWidth = 6.283185307179586 / level.sectors;
    for (auto _ : state) {
        Vector3 sum;
        for (int i = 0; i < level.bands; ++i) {
            const double lo = std::acos(1.0 - static_cast<double>(i) / level.bands);
            const double hi = std::acos(1.0 - static_cast<double>(i + 1) / level.bands);
            for (int j = 0; j < level.sectors; ++j) {
                const double theta = hi - occlusionRandom() * (hi - lo);
                const double phi = (j + occlusionRandom()) * sectorWidth;
                const Vector3 d = f.t1 * std::cos(phi) + f.t2 * std::sin(phi);
                sum += n * std::cos(theta) + d * std::sin(theta);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * level.bands * level.sectors);
}

// A UV sphere of 400 x 250 (99 600 quads and 800 triangles) in an Embree scene.
struct SphereScene {
    hostsim::Scene scene;
    std::unique_ptr<hostsim::RayScene> rays;
    hostsim::RenderState state;
    int polygons = 0;

    SphereScene() {
        hostsim::Object &sphere = scene.addObject("sphere");
        sphere.mesh() = hostsim::makeUVSphere(400, 250, 1.0);
        polygons = static_cast<int>(sphere.mesh().polygons.size());
        rays = std::make_unique<hostsim::RayScene>(scene);
        rays->update(0.0);
        state.rays = rays.get();
    }
};

SphereScene &sphere() {
    static SphereScene s;
    return s;
}

LWRayCastFunc *hostRayCast() {
    static LWShaderAccess access{};
    hostsim::installRayFunctions(access);
    return access.rayCast;
}

void BM_OcclusionEmbree(benchmark::State &state, bool inside) {
    OcclusionLevel level{};
    occlusionLevel(static_cast<int>(state.range(0)), level);
    SphereScene &s = sphere();
    hostsim::CurrentRender current(&s.state);
    LWRayCastFunc *cast = hostRayCast();
    // Inside: near the centre, facing the wall. Outside: on the surface, facing away.
    const Vector3 position = inside ? Vector3(0.3, 0.1, 0.0) : Vector3(0.0, 1.0, 0.0);
    const Vector3 normal = inside ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    double value = 0.0;
    for (auto _ : state) {
        value = sampleOcclusion(cast, position, normal, level.bands, level.sectors, false);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations() * level.bands * level.sectors);
    state.counters["occlusion"] = value;
    state.counters["polygons"] = s.polygons;
}

BENCHMARK(BM_Occlusion)->DenseRange(27, 31);
BENCHMARK(BM_Floor)->DenseRange(27, 31);
BENCHMARK_CAPTURE(BM_OcclusionEmbree, inside, true)->DenseRange(27, 31);
BENCHMARK_CAPTURE(BM_OcclusionEmbree, outside, false)->DenseRange(27, 31);

} // namespace

int main(int argc, char **argv) {
    return runWithRatios(argc, argv, [](const RatioReporter &r) {
        for (int i = 0; i < 5; ++i) {
            const std::string arg = "/" + std::to_string(kInputs[i]);
            OcclusionLevel level{};
            occlusionLevel(kInputs[i], level);
            const double directions = level.bands * level.sectors;
            std::printf("%-9s %5.2f ns per direction (floor %5.2f)  ", kLevelNames[i],
                        r.time("BM_Occlusion" + arg) / directions,
                        r.time("BM_Floor" + arg) / directions);
            r.printRatio("BM_Occlusion" + arg, "BM_Floor" + arg);
        }
        std::printf("\nEmbree ray cast, rays per second and cost against the instant ray cast:\n");
        for (const char *where : {"inside", "outside"})
            for (int i = 0; i < 5; ++i) {
                const std::string arg = "/" + std::to_string(kInputs[i]);
                const std::string name = std::string("BM_OcclusionEmbree/") + where + arg;
                OcclusionLevel level{};
                occlusionLevel(kInputs[i], level);
                const double t = r.time(name); // ns per spot
                if (t <= 0.0)
                    continue;
                std::printf("%-8s %-9s %7.2f M rays/s  ", where, kLevelNames[i],
                            level.bands * level.sectors / t * 1e3);
                r.printRatio(name, "BM_Occlusion" + arg);
            }
    });
}
