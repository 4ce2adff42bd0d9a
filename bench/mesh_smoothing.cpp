// Mesh smoothing on grids of 10k, 100k and 1M quads, each against a baseline
// measured in the same run:
//  - Build: the adjacency cache against the same two scans through the same
//    mesh info into std::unordered_map<LWPntID, std::vector<LWPolID>>, in
//    nanoseconds and live bytes per polygon-vertex use.
//  - Request: smoothedNormal against a loop that makes only the same host
//    calls (the floor).
// The "ratio" counter of each measured case is its time (or bytes) over the
// baseline's; below 1 is faster (or smaller).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <unordered_map>
#include <vector>

#include "host/services.h"
#include "hostsim/host.h"
#include "hostsim/scene/deformers.h"
#include "hostsim/scene/mesh_builders.h"
#include "hostsim/services/mesh_info.h"
#include "mesh/adjacency.h"
#include "mesh/smoothed_normal.h"

// ---- Live heap bytes, for bytes per use ------------------------------------

namespace {
// What the C library's heap holds in use, large mapped blocks included.
long long heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}
} // namespace

namespace {

using Clock = std::chrono::steady_clock;

struct Grid {
    int side;
    hostsim::Mesh mesh;
    double uses;
};

const Grid &gridOf(int quads) {
    static std::map<int, Grid> grids;
    auto found = grids.find(quads);
    if (found == grids.end()) {
        int side = 1;
        while ((side + 1) * (side + 1) <= quads)
            ++side;
        Grid grid{side, hostsim::makeGrid(side, side, 0.01), 4.0 * side * side};
        hostsim::bend(grid.mesh, 1.5);
        found = grids.emplace(quads, std::move(grid)).first;
    }
    return found->second;
}

// Baseline figures by grid size, filled by the baseline cases that run first.
std::map<int, double> baselineNsPerUse, baselineBytesPerUse, floorNsPerRequest;

// ---- Build -------------------------------------------------------------------

using PlainMap = std::unordered_map<LWPntID, std::vector<LWPolID>>;

struct PlainScan {
    LWMeshInfoID mesh;
    PlainMap *map;
};

// The plain way: the first scan enters every point, the second appends
// each polygon to its points' lists.
void plainBuild(LWMeshInfoID mesh, PlainMap &map) {
    PlainScan scan{mesh, &map};
    mesh->scanPolys(
        mesh,
        [](void *d, LWPolID p) {
            auto &s = *static_cast<PlainScan *>(d);
            const int n = s.mesh->polSize(s.mesh, p);
            for (int i = 0; i < n; ++i)
                (*s.map)[s.mesh->polVertex(s.mesh, p, i)];
            return 0;
        },
        &scan);
    mesh->scanPolys(
        mesh,
        [](void *d, LWPolID p) {
            auto &s = *static_cast<PlainScan *>(d);
            const int n = s.mesh->polSize(s.mesh, p);
            for (int i = 0; i < n; ++i)
                (*s.map)[s.mesh->polVertex(s.mesh, p, i)].push_back(p);
            return 0;
        },
        &scan);
}

void BM_BuildBaseline(benchmark::State &state) {
    const int quads = static_cast<int>(state.range(0));
    const Grid &grid = gridOf(quads);
    LWMeshInfoID mesh = hostsim::createMeshInfo(grid.mesh, true);
    double ns = 0, bytes = 0;
    for (auto _ : state) {
        const long long before = heapInUse();
        const auto start = Clock::now();
        PlainMap map;
        plainBuild(mesh, map);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        bytes = static_cast<double>(heapInUse() - before);
        benchmark::DoNotOptimize(map);
    }
    mesh->destroy(mesh);
    const double iterations = static_cast<double>(state.iterations());
    baselineNsPerUse[quads] = ns / iterations / grid.uses;
    baselineBytesPerUse[quads] = bytes / grid.uses;
    state.counters["ns_per_use"] = baselineNsPerUse[quads];
    state.counters["bytes_per_use"] = baselineBytesPerUse[quads];
}

void BM_BuildAdjacency(benchmark::State &state) {
    const int quads = static_cast<int>(state.range(0));
    const Grid &grid = gridOf(quads);
    LWMeshInfoID mesh = hostsim::createMeshInfo(grid.mesh, true);
    double ns = 0, bytes = 0, ownBytes = 0;
    for (auto _ : state) {
        const long long before = heapInUse();
        const auto start = Clock::now();
        ondle::ObjectAdjacency cache(nullptr);
        cache.build(mesh);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        bytes = static_cast<double>(heapInUse() - before);
        ownBytes = static_cast<double>(cache.memoryBytes());
        benchmark::DoNotOptimize(cache);
    }
    mesh->destroy(mesh);
    const double nsPerUse = ns / static_cast<double>(state.iterations()) / grid.uses;
    state.counters["ns_per_use"] = nsPerUse;
    state.counters["bytes_per_use"] = bytes / grid.uses;
    state.counters["own_bytes_per_use"] = ownBytes / grid.uses;
    state.counters["ratio"] = nsPerUse / baselineNsPerUse[quads];
    state.counters["bytes_ratio"] = bytes / grid.uses / baselineBytesPerUse[quads];
}

// ---- Request -----------------------------------------------------------------

struct RequestSetup {
    hostsim::Host host;
    LWItemID object = nullptr;
    const LWObjectInfo *objectInfo = nullptr;
    std::vector<LWShaderAccess> spots;
    // The neighbours of each spot's slots as the cache lists them, for the floor.
    std::vector<std::vector<std::vector<LWPolID>>> lists;

    explicit RequestSetup(const Grid &grid) {
        hostsim::Object &o = host.scene().addObject("Grid");
        o.mesh() = grid.mesh;
        object = o.id();
        objectInfo =
            static_cast<const LWObjectInfo *>(hostsim::Host::global()(LWOBJECTINFO_GLOBAL, 0));
        // Spots swept row by row, as the tiles of a render meet them.
        const std::size_t step = std::max<std::size_t>(1, o.mesh().polygons.size() / 20000);
        for (std::size_t p = 0; p < o.mesh().polygons.size(); p += step) {
            LWShaderAccess a{};
            a.objID = object;
            a.polygon = hostsim::polygonHandle(static_cast<int>(p));
            for (int k = 0; k < 4; ++k) {
                a.verts[k] =
                    hostsim::pointHandle(o.mesh().polygons[p].vertices[static_cast<size_t>(k)]);
                a.weights[k] = 0.25f;
            }
            spots.push_back(a);
        }
        LWMeshInfoID mesh = objectInfo->meshInfo(object, 1);
        ondle::ObjectAdjacency cache(object);
        cache.build(mesh);
        for (const LWShaderAccess &a : spots) {
            std::vector<std::vector<LWPolID>> slots;
            for (LWPntID v : a.verts) {
                const ondle::PointPolygonList &l = cache.listFor(v);
                slots.emplace_back(l.polys, l.polys + l.count);
            }
            lists.push_back(std::move(slots));
        }
        mesh->destroy(mesh);
    }
};

RequestSetup &setupOf(int quads) {
    static std::map<int, std::unique_ptr<RequestSetup>> setups;
    auto &setup = setups[quads];
    if (!setup)
        setup = std::make_unique<RequestSetup>(gridOf(quads));
    return *setup;
}

// Reads one polygon as the normal needs it: its size, three vertices, three positions.
inline void touchPolygon(LWMeshInfoID mesh, LWPolID polygon, float *sink) {
    const int n = mesh->polSize(mesh, polygon);
    if (n < 3)
        return;
    const int corners[3] = {0, 1, n - 1};
    for (int c : corners) {
        LWFVector p;
        mesh->pntOtherPos(mesh, mesh->polVertex(mesh, polygon, c), p);
        sink[0] += p[0];
        sink[1] += p[1];
        sink[2] += p[2];
    }
}

void BM_RequestFloor(benchmark::State &state) {
    const int quads = static_cast<int>(state.range(0));
    RequestSetup &s = setupOf(quads);
    std::size_t i = 0;
    float sink[3] = {0, 0, 0};
    double ns = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int r = 0; r < 64; ++r, i = (i + 1) % s.spots.size()) {
            const LWShaderAccess &a = s.spots[i];
            LWMeshInfoID mesh = s.objectInfo->meshInfo(a.objID, 1);
            touchPolygon(mesh, a.polygon, sink);
            for (const auto &slot : s.lists[i])
                for (LWPolID p : slot)
                    if (p != a.polygon)
                        touchPolygon(mesh, p, sink);
            mesh->destroy(mesh);
        }
        ns += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        benchmark::DoNotOptimize(sink);
    }
    floorNsPerRequest[quads] = ns / static_cast<double>(state.iterations()) / 64.0;
    state.counters["ns_per_request"] = floorNsPerRequest[quads];
}

void BM_RequestSmoothedNormal(benchmark::State &state) {
    const int quads = static_cast<int>(state.range(0));
    RequestSetup &s = setupOf(quads);
    ondle::releaseAdjacencyCaches();
    ondle::Vector3 out;
    ondle::smoothedNormal(s.objectInfo, s.spots[0], 0.5, true, out); // builds the cache
    std::size_t i = 0;
    double ns = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int r = 0; r < 64; ++r, i = (i + 1) % s.spots.size())
            ondle::smoothedNormal(s.objectInfo, s.spots[i], 0.5, true, out);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        benchmark::DoNotOptimize(out);
    }
    ondle::releaseAdjacencyCaches();
    const double perRequest = ns / static_cast<double>(state.iterations()) / 64.0;
    state.counters["ns_per_request"] = perRequest;
    state.counters["ratio"] = perRequest / floorNsPerRequest[quads];
}

// Each baseline runs right before the case measured against it.
void registerAll() {
    for (int quads : {10000, 100000, 1000000}) {
        benchmark::RegisterBenchmark("Build/baseline_unordered_map", BM_BuildBaseline)
            ->Arg(quads)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Build/adjacency", BM_BuildAdjacency)
            ->Arg(quads)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Request/floor_host_calls", BM_RequestFloor)->Arg(quads);
        benchmark::RegisterBenchmark("Request/smoothedNormal", BM_RequestSmoothedNormal)
            ->Arg(quads);
    }
}

} // namespace

int main(int argc, char **argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
