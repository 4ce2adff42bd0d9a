// Many render threads shading one object at once, through the built module,
// while the first of them builds the object's adjacency cache: every spot
// must come out exactly as it does when shaded alone afterwards. Run under
// the thread sanitizer this also checks that nothing shared is touched
// without the lock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/e2e/shader_fixture.h"
#include "tests/support/start_together.h"

using namespace shadertest;

namespace {

// A bumpy grid of n x n quads, so that smoothing matters everywhere.
void makeBumpyGrid(hostsim::Mesh &mesh, int n, const std::string &surface) {
    mesh.basePositions.clear();
    mesh.otherPositions.clear();
    mesh.polygons.clear();
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const double x = double(i) / n, y = double(j) / n;
            const double z = 0.05 * std::sin(9 * x) * std::cos(7 * y);
            mesh.basePositions.push_back({float(x), float(y), float(z)});
            // Deformed: bent up along x.
            mesh.otherPositions.push_back({float(x), float(y), float(z + 0.4 * x * x)});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            hostsim::Polygon p;
            const int a = j * (n + 1) + i;
            p.vertices = {a, a + 1, a + n + 2, a + n + 1};
            p.surface = surface;
            mesh.polygons.push_back(p);
        }
}

} // namespace

using EvaluateConcurrency = ShaderHost;

TEST_F(EvaluateConcurrency, SixteenThreadsWhileTheCacheIsFirstBuilt) {
    constexpr int kGrid = 40, kThreads = 16, kSpotsPerThread = 150;
    hostsim::Object &object = scene().addObject("grid");
    makeBumpyGrid(object.mesh(), kGrid, "Grid");
    hostsim::Surface &surface = addSurface("grid", "Grid");
    surface.smoothingAngle = 0.8;
    auto slot = addShaderTo(surface);
    attachConstantMap(*slot, {0.6, 0.45, 0.9});
    setPercent(*slot, 80);

    hostsim::SpotBuilder spots(object, &surface);
    std::vector<LWShaderAccess> work;
    for (int t = 0; t < kThreads; ++t)
        for (int s = 0; s < kSpotsPerThread; ++s) {
            const int polygon = (t * 131 + s * 17) % (kGrid * kGrid);
            const double u = 0.1 + 0.8 * ((s * 7) % 10) / 9.0, v = 0.1 + 0.8 * ((s * 3) % 10) / 9.0;
            work.push_back(
                spots.build({polygon, {(1 - u) * (1 - v), u * (1 - v), u * v, (1 - u) * v}}));
        }
    const std::vector<LWShaderAccess> input = work;

    ASSERT_EQ(hostsim::initShaders(scene(), 0), ""); // no cache yet
    ASSERT_EQ(hostsim::newTimeShaders(scene(), 0, 0.0), "");
    ondletest::startTogether(kThreads, [&](int t) {
        for (int s = 0; s < kSpotsPerThread; ++s)
            hostsim::evaluateShaders(surface, work[size_t(t * kSpotsPerThread + s)]);
    });

    int changed = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        LWShaderAccess alone = input[i];
        hostsim::evaluateShaders(surface, alone);
        ASSERT_EQ(std::memcmp(&alone, &work[i], sizeof alone), 0) << "spot " << i;
        changed += std::memcmp(&alone, &input[i], sizeof alone) != 0;
    }
    hostsim::cleanupShaders(scene());
    EXPECT_EQ(changed, int(input.size())); // every spot was normal-mapped
}
