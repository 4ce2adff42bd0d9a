// What a render thread pays for the stand-in host's own bookkeeping per
// spot, alone and with 16 threads at once: parameter handle look-ups, and
// asking for and giving back a mesh info of a render's frozen mesh. Each is
// measured against the plainest correct way, in the same process: a look-up
// under the registry's reader lock every time, and a request that copies the
// frozen mesh's shared pointer (its count is one word every thread writes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_args.h"
#include "host/services.h"
#include "hostsim/scene/mesh_builders.h"
#include "hostsim/scene/param_world.h"
#include "hostsim/services/frozen_mesh.h"
#include "hostsim/services/host.h"

using namespace hostsim;

namespace {

constexpr int kHandles = 8; // about what one texture evaluation looks up

struct Fixture {
    Host host;
    std::vector<VParam *> params;
    // The baseline registry: the same records behind a reader lock.
    mutable std::shared_mutex mutex;
    std::unordered_map<const void *, ParamRecord *> records;
    const LWObjectInfo *objectInfo = nullptr;
    Object *object = nullptr;

    Fixture() {
        for (int i = 0; i < kHandles; ++i) {
            params.push_back(host.scene().params->createVParam(LWVP_FLOAT, LWVPDT_NOTXTR));
            records[params.back()] = params.back();
        }
        object = &host.scene().addObject("Grid");
        object->mesh() = makeGrid(32, 32);
        freezeSceneMeshes(host.scene());
        objectInfo = static_cast<const LWObjectInfo *>(Host::global()(LWOBJECTINFO_GLOBAL, 0));
    }
    ~Fixture() { thawSceneMeshes(host.scene()); }
};

Fixture *gFixture = nullptr;

void lookups(benchmark::State &state, bool remembered) {
    Fixture &f = *gFixture;
    ParamWorld &world = *f.host.scene().params;
    for (auto _ : state)
        for (VParam *p : f.params) {
            const void *found;
            if (remembered) {
                found = world.find<VParam>(p);
            } else {
                std::shared_lock<std::shared_mutex> lock(f.mutex);
                auto it = f.records.find(p);
                found = it == f.records.end() ? nullptr : dynamic_cast<VParam *>(it->second);
            }
            benchmark::DoNotOptimize(found);
        }
    state.SetItemsProcessed(state.iterations() * kHandles);
}

void meshInfoRequests(benchmark::State &state, bool copyPointer) {
    const Fixture &f = *gFixture;
    for (auto _ : state) {
        LWMeshInfoID mesh = f.objectInfo->meshInfo(f.object->id(), 1);
        if (copyPointer) { // what a request did when records let go of the frozen mesh
            std::shared_ptr<const FrozenMesh> copy = f.object->frozenMesh;
            benchmark::DoNotOptimize(copy);
        }
        benchmark::DoNotOptimize(mesh->polSize(mesh, polygonHandle(7)));
        mesh->destroy(mesh);
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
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
    const bool minTimeGiven = ondlebench::minTimeGiven(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    gFixture = &fixture;
    const int threadCounts[] = {1, 16};
    for (int threads : threadCounts) {
        for (bool remembered : {false, true}) {
            auto *b = benchmark::RegisterBenchmark(
                remembered ? "lookups/remembered" : "lookups/reader lock", lookups, remembered);
            b->Threads(threads)->UseRealTime();
            if (!minTimeGiven)
                b->MinTime(0.5);
        }
        for (bool copy : {true, false}) {
            auto *b = benchmark::RegisterBenchmark(copy ? "mesh info/pointer copied"
                                                        : "mesh info/spare keeps it",
                                                   meshInfoRequests, copy);
            b->Threads(threads)->UseRealTime();
            if (!minTimeGiven)
                b->MinTime(0.5);
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    gFixture = nullptr;

    const auto &t = reporter.nanos;
    const auto ratio = [&](const std::string &base, const std::string &fast, int threads) {
        const std::string suffix = "/" + std::to_string(threads);
        const auto a = t.find(base + suffix), b = t.find(fast + suffix);
        if (a != t.end() && b != t.end() && b->second > 0)
            std::printf("%-48s %2d threads: %.2fx\n", (fast + " vs " + base).c_str(), threads,
                        a->second / b->second);
    };
    for (int threads : threadCounts) {
        ratio("lookups/reader lock", "lookups/remembered", threads);
        ratio("mesh info/pointer copied", "mesh info/spare keeps it", threads);
    }
    benchmark::Shutdown();
    return 0;
}
