// What a render thread pays for the stand-in host's own bookkeeping per
// spot, alone and with 16 threads at once: asking for and giving back a
// mesh info of a render's frozen mesh, against the plainest correct way in
// the same process, a request that copies the frozen mesh's shared pointer
// (its count is one word every thread writes). (Parameter handle look-ups
// take the registry's reader lock: a per-thread cache of them bought less
// than 2% of any command, docs/architecture.md.)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_args.h"
#include "host/services.h"
#include "hostsim/scene/mesh_builders.h"
#include "hostsim/services/frozen_mesh.h"
#include "hostsim/services/host.h"

using namespace hostsim;

namespace {

struct Fixture {
    Host host;
    const LWObjectInfo *objectInfo = nullptr;
    Object *object = nullptr;

    Fixture() {
        object = &host.scene().addObject("Grid");
        object->mesh() = makeGrid(32, 32);
        freezeSceneMeshes(host.scene());
        objectInfo = static_cast<const LWObjectInfo *>(Host::global()(LWOBJECTINFO_GLOBAL, 0));
    }
    ~Fixture() { thawSceneMeshes(host.scene()); }
};

Fixture *gFixture = nullptr;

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
        ratio("mesh info/pointer copied", "mesh info/spare keeps it", threads);
    }
    benchmark::Shutdown();
    return 0;
}
