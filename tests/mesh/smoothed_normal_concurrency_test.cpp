// Render threads asking for smoothed normals of one object at once, each
// under ShadeLock, while the object's cache is first built and while the
// caches are dropped and rebuilt in between, as init and cleanup do.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "host/services.h"
#include "hostsim/scene/deformers.h"
#include "hostsim/scene/mesh_builders.h"
#include "hostsim/services/host.h"
#include "mesh/adjacency.h"
#include "mesh/smoothed_normal.h"
#include "plugin/module_state.h"

using namespace ondle;

namespace {

// One shading request with its two reference answers. The answers are filled in before any thread
// starts and only read afterwards, so comparing against them needs no lock.
struct Spot {
    LWShaderAccess access{};
    Vector3 rest, deformed;
};

// Makes one spot per polygon. Four vertices are read without a size check, so the mesh must
// consist of polygons with at least four.
std::vector<Spot> spotsOf(LWItemID object, const hostsim::Mesh &mesh) {
    std::vector<Spot> spots(mesh.polygons.size());
    for (size_t p = 0; p < mesh.polygons.size(); ++p) {
        LWShaderAccess &a = spots[p].access;
        a.objID = object;
        a.polygon = hostsim::polygonHandle(static_cast<int>(p));
        for (int k = 0; k < 4; ++k) {
            a.verts[k] = hostsim::pointHandle(mesh.polygons[p].vertices[static_cast<size_t>(k)]);
            // The weights 0.1, 0.2, 0.3 and 0.4 add up to 1 and differ, so mixing up corners can
            // change the result.
            a.weights[k] = 0.1f * static_cast<float>(k + 1);
        }
    }
    return spots;
}

} // namespace

TEST(SmoothedNormalConcurrency, ThreadsShareOneCacheBuiltOnFirstRequest) {
    hostsim::Host host;
    hostsim::Object &object = host.scene().addObject("Sheet");
    object.mesh() = hostsim::makeGrid(24, 24, 0.1);
    hostsim::bend(object.mesh(), 2.0);
    const auto *objectInfo =
        static_cast<const LWObjectInfo *>(hostsim::Host::global()(LWOBJECTINFO_GLOBAL, 0));
    ASSERT_NE(objectInfo, nullptr);
    std::vector<Spot> spots = spotsOf(object.id(), object.mesh());

    // Expected answers from one thread, then a clean start.
    for (Spot &s : spots) {
        ASSERT_TRUE(smoothedNormal(objectInfo, s.access, 0.5, false, s.rest));
        ASSERT_TRUE(smoothedNormal(objectInfo, s.access, 0.5, true, s.deformed));
    }
    // Without this drop the threads would find the cache already built by the loop above, and the
    // first build would not be contested.
    releaseAdjacencyCaches();

    constexpr int kThreads = 8, kRounds = 3;
    std::atomic<bool> go{false};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Waiting on the flag lets the threads begin close together instead of in the order
            // they were created.
            while (!go.load())
                std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round)
                for (size_t i = 0; i < spots.size(); ++i) {
                    // Each thread starts 31 spots further on and steps by 7, wrapping at the end,
                    // so the threads ask for different polygons at the same time.
                    const Spot &s = spots[(i * 7 + static_cast<size_t>(t) * 31) % spots.size()];
                    Vector3 rest, deformed;
                    bool ok;
                    {
                        // One lock spans both requests, so the caches cannot be dropped while
                        // either is using them.
                        std::lock_guard<ShadeMutex> lock(ShadeLock);
                        ok = smoothedNormal(objectInfo, s.access, 0.5, false, rest) &&
                             smoothedNormal(objectInfo, s.access, 0.5, true, deformed);
                    }
                    // Testing ok first matters: a failed request may leave the vectors unset. The
                    // comparison is exact because a rebuilt cache must reproduce the same normals.
                    if (!ok || rest != s.rest || deformed != s.deformed)
                        mismatches.fetch_add(1);
                }
        });
    // Drops the caches now and then while the others shade.
    threads.emplace_back([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < 20; ++i) {
            {
                std::lock_guard<ShadeMutex> lock(ShadeLock);
                releaseAdjacencyCaches();
            }
            // Yielding after the lock is released gives the shading threads a chance to rebuild
            // before the next drop.
            std::this_thread::yield();
        }
    });
    go.store(true);
    for (std::thread &t : threads)
        t.join();

    EXPECT_EQ(mismatches.load(), 0);
    std::lock_guard<ShadeMutex> lock(ShadeLock);
    // The count may also be 0, when the last drop came after the last request.
    EXPECT_LE(adjacencyRegistry.size(), 1u) << "never two caches of one object";
    releaseAdjacencyCaches();
}
