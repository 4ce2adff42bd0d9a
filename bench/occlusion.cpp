// Occlusion per spot at each quality level, with a ray cast that returns at
// once, against the floor: a loop that only draws the two random numbers and
// builds the direction of every sample. The ratio is the plug-in's own
// overhead per direction beyond the arithmetic it cannot avoid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench/gradient_bench_support.h"
#include "gradient/occlusion.h"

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

BENCHMARK(BM_Occlusion)->DenseRange(27, 31);
BENCHMARK(BM_Floor)->DenseRange(27, 31);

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
    });
}
