// Mesh smoothing on grids of 10k, 100k and 1M quads, each against a baseline
// measured in the same run:
//  - Build: the adjacency cache against the same two scans through the same
//    mesh info into std::unordered_map<LWPntID, std::vector<LWPolID>>, in
//    nanoseconds and live bytes per polygon-vertex use.
//  - Request: smoothedNormal against a loop that makes only the same host
//    calls (the floor).
//  - FrozenRequest: the same during a render, when the host answers from its
//    frozen mesh; "host_ratio" is that floor over the floor of mesh infos
//    that read the mesh itself, "ratio" the request over its frozen floor,
//    "held_ratio" the request's host half (its part under ShadeLock) over it.
// Each case runs the baseline and the measured code in turn within every
// iteration; "ratio" is the measured time over the baseline's (bytes_ratio
// the same for live heap bytes), so below 1 is faster (or smaller).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/services.h"
#include "hostsim/scene/deformers.h"
#include "hostsim/scene/mesh_builders.h"
#include "hostsim/services/frozen_mesh.h"
#include "hostsim/services/host.h"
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

// ---- Build -------------------------------------------------------------------

using PlainMap = std::unordered_map<LWPntID, std::vector<LWPolID>>;

struct PlainScan {
    LWMeshInfoID mesh;
    PlainMap *map;
};

// One scan over every polygon's corners: without append it only enters the
// points, with append it adds the polygon to their lists.
template <bool append> int plainScanPolygon(void *d, LWPolID p) {
    auto &s = *static_cast<PlainScan *>(d);
    const int n = s.mesh->polSize(s.mesh, p);
    for (int i = 0; i < n; ++i) {
        std::vector<LWPolID> &list = (*s.map)[s.mesh->polVertex(s.mesh, p, i)];
        if constexpr (append)
            list.push_back(p);
    }
    return 0;
}

// The plain way: the first scan enters every point, the second appends
// each polygon to its points' lists.
void plainBuild(LWMeshInfoID mesh, PlainMap &map) {
    PlainScan scan{mesh, &map};
    mesh->scanPolys(mesh, plainScanPolygon<false>, &scan);
    mesh->scanPolys(mesh, plainScanPolygon<true>, &scan);
}

// One iteration builds both ways, in turn, so that the ratio compares runs
// made under the same machine load.
void BM_Build(benchmark::State &state) {
    const int quads = static_cast<int>(state.range(0));
    const Grid &grid = gridOf(quads);
    LWMeshInfoID mesh = hostsim::createMeshInfo(grid.mesh, true);
    double baselineNs = 0, cacheNs = 0, baselineBytes = 0, cacheBytes = 0;
    for (auto _ : state) {
        {
            const long long before = heapInUse();
            const auto start = Clock::now();
            PlainMap map;
            plainBuild(mesh, map);
            baselineNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            baselineBytes = static_cast<double>(heapInUse() - before);
            benchmark::DoNotOptimize(map);
        }
        {
            const long long before = heapInUse();
            const auto start = Clock::now();
            ondle::ObjectAdjacency cache(nullptr);
            cache.build(mesh);
            cacheNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            cacheBytes = static_cast<double>(heapInUse() - before);
            benchmark::DoNotOptimize(cache);
        }
    }
    mesh->destroy(mesh);
    const double uses = static_cast<double>(state.iterations()) * grid.uses;
    state.counters["baseline_ns_per_use"] = baselineNs / uses;
    state.counters["ns_per_use"] = cacheNs / uses;
    state.counters["ratio"] = cacheNs / baselineNs;
    state.counters["baseline_bytes_per_use"] = baselineBytes / grid.uses;
    state.counters["bytes_per_use"] = cacheBytes / grid.uses;
    state.counters["bytes_ratio"] = cacheBytes / baselineBytes;
}

// ---- Request -----------------------------------------------------------------

struct RequestSetup {
    hostsim::Host host;
    hostsim::Object *item = nullptr;
    LWItemID object = nullptr;
    const LWObjectInfo *objectInfo = nullptr;
    std::vector<LWShaderAccess> spots;
    // The neighbours of each spot's slots as the cache lists them, for the floor.
    std::vector<std::vector<std::vector<LWPolID>>> lists;

    explicit RequestSetup(const Grid &grid) {
        hostsim::Object &o = host.scene().addObject("Grid");
        o.mesh() = grid.mesh;
        item = &o;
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

// A setup answers through its own Host, which is the current one only until
// another Host is made: one setup lives at a time, and the previous one (with
// its Host) goes before the next is made, so that the object info always
// looks up the setup's own scene.
RequestSetup &setupOf(int quads) {
    static int liveQuads = 0;
    static std::unique_ptr<RequestSetup> setup;
    if (!setup || liveQuads != quads) {
        setup.reset();
        setup = std::make_unique<RequestSetup>(gridOf(quads));
        liveQuads = quads;
    }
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

// The floor's host calls for one run of spots from `i` on.
void floorRun(RequestSetup &s, std::size_t i, int run, float *sink) {
    for (int r = 0; r < run; ++r, i = (i + 1) % s.spots.size()) {
        const LWShaderAccess &a = s.spots[i];
        LWMeshInfoID mesh = s.objectInfo->meshInfo(a.objID, 1);
        touchPolygon(mesh, a.polygon, sink);
        for (const auto &slot : s.lists[i])
            for (LWPolID p : slot)
                if (p != a.polygon)
                    touchPolygon(mesh, p, sink);
        mesh->destroy(mesh);
    }
}

double nanosSince(Clock::time_point start) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

constexpr int kRun = 256;

// One iteration makes a run of requests each way: the floor's bare host
// calls, then smoothedNormal.
void BM_Request(benchmark::State &state) {
    const int quads = static_cast<int>(state.range(0));
    RequestSetup &s = setupOf(quads);
    ondle::releaseAdjacencyCaches();
    ondle::Vector3 out;
    ondle::smoothedNormal(s.objectInfo, s.spots[0], 0.5, true, out); // builds the cache
    std::size_t i = 0;
    float sink[3] = {0, 0, 0};
    double floorNs = 0, requestNs = 0;
    for (auto _ : state) {
        const std::size_t first = i;
        auto start = Clock::now();
        floorRun(s, i, kRun, sink);
        floorNs += nanosSince(start);
        benchmark::DoNotOptimize(sink);
        // The other half of the spots, so that neither side finds the mesh
        // data that the other has just brought into the caches; over the
        // iterations both sides meet every spot.
        i = (first + s.spots.size() / 2) % s.spots.size();
        start = Clock::now();
        for (int r = 0; r < kRun; ++r, i = (i + 1) % s.spots.size())
            ondle::smoothedNormal(s.objectInfo, s.spots[i], 0.5, true, out);
        requestNs += nanosSince(start);
        benchmark::DoNotOptimize(out);
        i = (first + kRun) % s.spots.size();
    }
    ondle::releaseAdjacencyCaches();
    const double requests = static_cast<double>(state.iterations()) * kRun;
    state.counters["floor_ns_per_request"] = floorNs / requests;
    state.counters["ns_per_request"] = requestNs / requests;
    state.counters["ratio"] = requestNs / floorNs;
}

// As BM_Request, with a third run: the floor again without the frozen mesh,
// in a third part of the spots; and a fourth: the request's host half alone
// (what a render holds ShadeLock for), against the same floor.
void BM_FrozenRequest(benchmark::State &state) {
    const int quads = static_cast<int>(state.range(0));
    RequestSetup &s = setupOf(quads);
    hostsim::freezeSceneMeshes(s.host.scene());
    const auto frozen = s.item->frozenMesh;
    ondle::releaseAdjacencyCaches();
    ondle::Vector3 out;
    ondle::smoothedNormal(s.objectInfo, s.spots[0], 0.5, true, out); // builds the cache
    std::size_t i = 0;
    const std::size_t quarter = s.spots.size() / 4;
    float sink[3] = {0, 0, 0};
    double plainFloorNs = 0, floorNs = 0, requestNs = 0, gatherNs = 0;
    ondle::SmoothingRequest gathered;
    for (auto _ : state) {
        const std::size_t first = i;
        s.item->frozenMesh = nullptr;
        auto start = Clock::now();
        floorRun(s, i, kRun, sink);
        plainFloorNs += nanosSince(start);
        s.item->frozenMesh = frozen;
        start = Clock::now();
        floorRun(s, (first + quarter) % s.spots.size(), kRun, sink);
        floorNs += nanosSince(start);
        benchmark::DoNotOptimize(sink);
        i = (first + 2 * quarter) % s.spots.size();
        start = Clock::now();
        for (int r = 0; r < kRun; ++r, i = (i + 1) % s.spots.size())
            ondle::smoothedNormal(s.objectInfo, s.spots[i], 0.5, true, out);
        requestNs += nanosSince(start);
        benchmark::DoNotOptimize(out);
        i = (first + 3 * quarter) % s.spots.size();
        start = Clock::now();
        for (int r = 0; r < kRun; ++r, i = (i + 1) % s.spots.size())
            ondle::gatherSmoothing(s.objectInfo, s.spots[i], 0.5, true, gathered);
        gatherNs += nanosSince(start);
        benchmark::DoNotOptimize(gathered);
        i = (first + kRun) % s.spots.size();
    }
    ondle::releaseAdjacencyCaches();
    hostsim::thawSceneMeshes(s.host.scene());
    const double requests = static_cast<double>(state.iterations()) * kRun;
    state.counters["plain_floor_ns_per_request"] = plainFloorNs / requests;
    state.counters["floor_ns_per_request"] = floorNs / requests;
    state.counters["ns_per_request"] = requestNs / requests;
    state.counters["host_ratio"] = floorNs / plainFloorNs;
    state.counters["ratio"] = requestNs / floorNs;
    state.counters["held_ns_per_request"] = gatherNs / requests;
    state.counters["held_ratio"] = gatherNs / floorNs;
}

void registerAll() {
    for (int quads : {10000, 100000, 1000000})
        benchmark::RegisterBenchmark("Build", BM_Build)->Arg(quads)->Unit(benchmark::kMillisecond);
    // Both request cases of one size in a row, so that each size's setup is made once.
    for (int quads : {10000, 100000, 1000000}) {
        benchmark::RegisterBenchmark("Request", BM_Request)->Arg(quads);
        benchmark::RegisterBenchmark("FrozenRequest", BM_FrozenRequest)->Arg(quads);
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
