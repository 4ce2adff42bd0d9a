// The geometric and lighting gradient inputs per spot, through the host's
// evaluate callback, over an in-memory scene of eight objects and four
// lights. Baseline: "Bump", which is the dispatch alone.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/gradient_bench_support.h"
#include "gradient/context.h"
#include "gradient/gradient_callbacks.h"
#include "tests/support/fake_items.h"

using namespace ondle;

namespace {

// Holds everything one evaluation reads: fake items, one gradient parameter, its context and a
// filled-in spot. The callbacks return constants, so the timings leave out real lighting and ray
// tracing.
struct Scene {
    FakeItems fake;
    LWItemID shaded = nullptr, picked = nullptr, light = nullptr;
    LWMeshInfo mesh{};
    LWTxtrParamDesc desc{};
    gParamData context = nullptr;
    LWMicropol mp{};

    // Static, so that its address can go into the spot's plain function pointer. The direction is
    // not unit length: it measures about 1.02.
    static int illuminate(LWItemID, const LWDVector, LWDVector direction, LWDVector color) {
        direction[0] = 0.1, direction[1] = -1.0, direction[2] = 0.2;
        color[0] = color[1] = color[2] = 0.8;
        return 1;
    }
    static double rayCast(const LWDVector, const LWDVector) { return 1.5; }

    Scene() {
        for (std::uintptr_t i = 1; i <= 8; ++i)
            fake.addObject(i, {double(i), 0.0, 2.0});
        shaded = fake.objects.back(); // the last one: the longest walk of the object list
        picked = fake.objects[3];
        // Ends up as the last light added, a point light at height 13. Only the first light is
        // distant, and it alone gets axes, the third pointing straight down.
        for (std::uintptr_t i = 0; i < 4; ++i)
            light = fake.addLight(100 + i, i == 0 ? LWLIGHT_DISTANT : LWLIGHT_POINT,
                                  {0.0, 10.0 + double(i), 0.0});
        fake.setAxes(fake.lights[0], {1, 0, 0}, {0, 0, 1}, {0, -1, 0});
        mesh.pntVSelect = [](LWMeshInfoID, void *) { return 1; };
        mesh.pntVGet = [](LWMeshInfoID, LWPntID, float *values) {
            values[0] = 0.5f;
            return 1;
        };
        // A lambda that captures nothing converts to a C function pointer, so the mesh is reached
        // through a static. It points into this object, which therefore has to stay where it was
        // built.
        static LWMeshInfo *theMesh = nullptr;
        theMesh = &mesh;
        fake.objectInfo.meshInfo = [](LWItemID, int) -> LWMeshInfoID { return theMesh; };
        // The objects, lights and mesh hook are set up by now, and the context is created only
        // after the fakes are installed.
        fake.install();
        context = createGradientContext(nullptr, &desc, 1, 0.0, 0);

        mp.wPos[0] = 0.3, mp.wPos[1] = 0.1, mp.wPos[2] = -0.2;
        mp.wNorm[0] = 0.1, mp.wNorm[1] = 0.9, mp.wNorm[2] = 0.2;
        mp.ray[0] = 0.2, mp.ray[1] = -1.0, mp.ray[2] = 0.1;
        mp.cosine = 0.7;
        mp.rayLength = 4.0;
        mp.bumpHeight = 0.1;
        mp.objID = shaded;
        for (int i = 0; i < 4; ++i) {
            mp.verts[i] = fakeHandle<LWPntID>(std::uintptr_t(i + 1));
            // Four equal weights add up to 1, so with 0.5 at each corner a weighted sum gives 4 *
            // 0.25 * 0.5 = 0.5.
            mp.weights[i] = 0.25f;
        }
        mp.illuminate = &illuminate;
        mp.rayCast = &rayCast;
    }
    ~Scene() { destroyGradientContext(&desc, 1, context); }
};

// Built on the first call, which BM_Input makes before its timed loop, and then shared by all
// later runs.
Scene &scene() {
    static Scene s;
    return s;
}

void BM_Input(benchmark::State &state) {
    Scene &s = scene();
    const int input = static_cast<int>(state.range(0));
    // The inputs that take an item get a pick: a light for the light
    // incidences, an object for the distances and axes, a map for the weights.
    const bool lightPick = input == 4 || input == 21 || input == 22;
    const bool objectPick =
        (input >= 6 && input <= 9) || (input >= 12 && input <= 14) || (input >= 18 && input <= 20);
    // The parameter is shared between runs, so the pick is set afresh each time: input 4 gets the
    // light, 6 the object, 10 a made-up map handle and 1 none.
    s.desc.itemID = lightPick     ? s.light
                    : objectPick  ? s.picked
                    : input == 10 ? fakeHandle<LWItemID>(0x99)
                                  : LWITEM_NULL;
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluateGradientInput(&s.desc, input, &s.mp, s.context));
}

// Runs parallel to kNames, so an entry added here needs its name at the same index. Input 1 has to
// stay, as main divides by its time.
const int kInputs[] = {1, 2, 3, 5, 6, 7, 10, 11, 12, 15, 18, 4, 21, 22, 23, 24, 25, 26};
const char *kNames[] = {"Bump",
                        "Slope",
                        "Incidence Angle",
                        "Distance to Camera",
                        "Distance to Object",
                        "X Distance to Object",
                        "Weight Map",
                        "Surface Thickness",
                        "Object X Axis",
                        "World X Axis",
                        "XY Distance to Object",
                        "Light Incidence",
                        "Light Specular Incidence",
                        "Light Phong Incidence",
                        "Gradient Ambient",
                        "Gradient Diffuse",
                        "Gradient Specular",
                        "Gradient Phong"};

void registerInputs() {
    // Arg adds the input to the run's name, giving "BM_Input/4" for 4; main looks the times up
    // under these names.
    for (int input : kInputs)
        benchmark::RegisterBenchmark("BM_Input", BM_Input)->Arg(input);
}

} // namespace

int main(int argc, char **argv) {
    registerInputs();
    return runWithRatios(argc, argv, [](const RatioReporter &r) {
        for (size_t i = 0; i < sizeof kInputs / sizeof kInputs[0]; ++i) {
            std::printf("%-26s", kNames[i]);
            r.printRatio("BM_Input/" + std::to_string(kInputs[i]), "BM_Input/1");
        }
    });
}
