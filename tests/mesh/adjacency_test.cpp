// The point-to-polygon cache: list contents and order, entries made by
// lookups, one cache per object, release and rebuild, and hosts whose two
// scans disagree.
#include "mesh/adjacency.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "tests/support/fake_mesh.h"

using namespace ondle;

namespace {

LWItemID objectHandle(int i) {
    return reinterpret_cast<LWItemID>(static_cast<std::uintptr_t>(0x1000 + i));
}

std::vector<LWPolID> contents(const PointPolygonList &list) {
    return std::vector<LWPolID>(list.polys, list.polys + list.count);
}

// Counts the scans made through a FakeMesh and, from the second scan of a
// build on, can show the host's polygons changed, as a host whose mesh
// changes between two scans of one request would.
struct ScanProbe {
    static inline FakeMesh *mesh = nullptr;
    static inline int scans = 0;
    static inline std::vector<std::vector<int>> secondScan;
    static inline bool changeOnSecond = false;
    static inline int (*original)(LWMeshInfoID, LWPolScanFunc *, void *) = nullptr;

    static LWMeshInfoID attach(FakeMesh &fake) {
        mesh = &fake;
        scans = 0;
        changeOnSecond = false;
        LWMeshInfoID info = fake.info();
        original = info->scanPolys;
        info->scanPolys = [](LWMeshInfoID m, LWPolScanFunc *f, void *d) {
            if (++scans == 2 && changeOnSecond)
                mesh->polygons = secondScan;
            return original(m, f, d);
        };
        return info;
    }
};

} // namespace

TEST(ObjectAdjacency, ListsHoldEveryUseInScanOrder) {
    // Point 1 is named twice by polygon 1; point 4 is used by no polygon.
    FakeMesh fake;
    fake.points.assign(5, {0, 0, 0});
    fake.polygons = {{0, 1, 2}, {2, 1, 3, 1}, {3, 2}};
    ObjectAdjacency cache(objectHandle(1));
    cache.build(ScanProbe::attach(fake));

    EXPECT_EQ(ScanProbe::scans, 2);
    EXPECT_EQ(fake.destroyed, 0) << "the build does not own the mesh info";
    EXPECT_EQ(cache.entryCount(), 4u);
    EXPECT_FALSE(cache.hasEntry(FakeMesh::point(4)));

    const LWPolID A = FakeMesh::polygon(0), B = FakeMesh::polygon(1), C = FakeMesh::polygon(2);
    const std::map<int, std::vector<LWPolID>> expected = {
        {0, {A}}, {1, {A, B, B}}, {2, {A, B, C}}, {3, {B, C}}};
    for (const auto &[point, polys] : expected) {
        const PointPolygonList &list = cache.listFor(FakeMesh::point(point));
        EXPECT_EQ(list.count, static_cast<int>(polys.size())) << "point " << point;
        EXPECT_EQ(list.filled, list.count) << "point " << point;
        EXPECT_EQ(contents(list), polys) << "point " << point;
    }
    EXPECT_EQ(cache.entryCount(), 4u) << "lookups of known points add nothing";
    EXPECT_EQ(cache.droppedUses(), 0);
}

TEST(ObjectAdjacency, MatchesIndependentListsOnRandomMesh) {
    // Random polygons of 1 to 6 vertices over scattered point handles, so
    // that the sorted layout, the hash and its growth all take part.
    std::mt19937 rng(7);
    FakeMesh fake;
    fake.points.assign(3000, {0, 0, 0});
    for (int p = 0; p < 4000; ++p) {
        std::vector<int> poly(1 + rng() % 6);
        for (int &v : poly)
            v = static_cast<int>(rng() % 3000);
        fake.polygons.push_back(poly);
    }
    std::map<int, std::vector<LWPolID>> expected;
    for (size_t p = 0; p < fake.polygons.size(); ++p)
        for (int v : fake.polygons[p])
            expected[v].push_back(FakeMesh::polygon(static_cast<int>(p)));

    ObjectAdjacency cache(objectHandle(1));
    cache.build(fake.info());
    ASSERT_EQ(cache.entryCount(), expected.size());
    for (const auto &[point, polys] : expected)
        ASSERT_EQ(contents(cache.listFor(FakeMesh::point(point))), polys) << "point " << point;
    EXPECT_EQ(cache.entryCount(), expected.size());
}

TEST(ObjectAdjacency, LookupOfUnknownPointLeavesOneEmptyEntry) {
    FakeMesh fake;
    fake.points.assign(4, {0, 0, 0});
    fake.polygons = {{0, 1, 2}};
    ObjectAdjacency cache(objectHandle(1));
    cache.build(fake.info());
    ASSERT_EQ(cache.entryCount(), 3u);

    for (LWPntID unknown : {LWPntID{nullptr}, FakeMesh::point(3), FakeMesh::point(99)}) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(unknown));
        const size_t before = cache.entryCount();
        EXPECT_FALSE(cache.hasEntry(unknown));
        PointPolygonList &first = cache.listFor(unknown);
        EXPECT_EQ(first.count, 0);
        EXPECT_EQ(first.polys, nullptr);
        EXPECT_EQ(first.filled, 0);
        EXPECT_TRUE(cache.hasEntry(unknown));
        EXPECT_EQ(cache.entryCount(), before + 1);
        EXPECT_EQ(&cache.listFor(unknown), &first) << "the second lookup finds the same entry";
        EXPECT_EQ(cache.entryCount(), before + 1);
    }
    // The built lists are untouched by the late entries.
    EXPECT_EQ(contents(cache.listFor(FakeMesh::point(1))),
              std::vector<LWPolID>{FakeMesh::polygon(0)});
}

TEST(ObjectAdjacency, MeshWithoutPolygonsGivesEmptyCache) {
    FakeMesh fake;
    fake.points.assign(3, {0, 0, 0});
    ObjectAdjacency cache(objectHandle(1));
    cache.build(fake.info());
    EXPECT_EQ(cache.entryCount(), 0u);
    EXPECT_EQ(cache.listFor(FakeMesh::point(0)).count, 0);
    EXPECT_EQ(cache.entryCount(), 1u);
}

// A host may report different polygons in the two scans of one build. No
// write may pass a list's end, and every list must end holding exactly the
// entries it has: count == filled, each one a polygon of the fill scan.
TEST(ObjectAdjacency, SecondScanThatDiffersNeverOverrunsAList) {
    struct Case {
        const char *name;
        std::vector<std::vector<int>> first, second;
        std::map<int, std::vector<int>> expected; // point -> polygon indices
        std::int64_t dropped;
    };
    const std::vector<Case> cases = {
        {"extra polygon", {{0, 1, 2}}, {{0, 1, 2}, {0, 1, 3}}, {{0, {0}}, {1, {0}}, {2, {0}}}, 3},
        {"repeated vertex", {{0, 1, 2}}, {{0, 0, 0}}, {{0, {0}}, {1, {}}, {2, {}}}, 2},
        {"fewer uses",
         {{0, 1, 2}, {1, 2, 3}},
         {{0, 1, 2}},
         {{0, {0}}, {1, {0}}, {2, {0}}, {3, {}}},
         0},
        {"no polygons", {{0, 1, 2}}, {}, {{0, {}}, {1, {}}, {2, {}}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMesh fake;
        fake.points.assign(4, {0, 0, 0});
        fake.polygons = c.first;
        LWMeshInfoID info = ScanProbe::attach(fake);
        ScanProbe::secondScan = c.second;
        ScanProbe::changeOnSecond = true;
        ObjectAdjacency cache(objectHandle(1));
        cache.build(info);
        EXPECT_EQ(cache.droppedUses(), c.dropped);
        for (const auto &[point, polys] : c.expected) {
            const PointPolygonList &list = cache.listFor(FakeMesh::point(point));
            EXPECT_EQ(list.count, list.filled) << "point " << point;
            std::vector<LWPolID> want;
            for (int p : polys)
                want.push_back(FakeMesh::polygon(p));
            EXPECT_EQ(contents(list), want) << "point " << point;
            EXPECT_EQ(list.polys == nullptr, want.empty()) << "point " << point;
        }
    }
}

TEST(ObjectAdjacency, RebuildStartsAfresh) {
    FakeMesh fake;
    fake.points.assign(4, {0, 0, 0});
    fake.polygons = {{0, 1, 2}};
    ObjectAdjacency cache(objectHandle(1));
    cache.build(fake.info());
    cache.listFor(nullptr);
    fake.polygons = {{1, 2, 3}};
    cache.build(fake.info());
    EXPECT_EQ(cache.entryCount(), 3u);
    EXPECT_FALSE(cache.hasEntry(FakeMesh::point(0)));
    EXPECT_FALSE(cache.hasEntry(nullptr));
    EXPECT_EQ(cache.listFor(FakeMesh::point(3)).count, 1);
}

// The registry is process-wide; each test starts and ends with it empty.
class AdjacencyRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { releaseAdjacencyCaches(); }
    void TearDown() override { releaseAdjacencyCaches(); }
};

TEST_F(AdjacencyRegistryTest, OneCachePerObjectUntilReleased) {
    FakeMesh meshA, meshB;
    meshA.points.assign(3, {0, 0, 0});
    meshA.polygons = {{0, 1, 2}};
    meshB.points.assign(4, {0, 0, 0});
    meshB.polygons = {{0, 1, 2, 3}};
    const LWItemID objA = objectHandle(1), objB = objectHandle(2);

    LWMeshInfoID infoA = ScanProbe::attach(meshA);
    ObjectAdjacency &a = adjacencyFor(infoA, objA);
    EXPECT_EQ(ScanProbe::scans, 2);
    EXPECT_EQ(a.objectID(), objA);
    // A second surface of the same object (another request, another mesh
    // info) shares the cache and scans nothing.
    EXPECT_EQ(&adjacencyFor(infoA, objA), &a);
    EXPECT_EQ(ScanProbe::scans, 2);

    ObjectAdjacency &b = adjacencyFor(meshB.info(), objB);
    EXPECT_NE(&a, &b);
    EXPECT_EQ(b.listFor(FakeMesh::point(3)).count, 1);
    EXPECT_EQ(adjacencyRegistry.size(), 2u);
    EXPECT_EQ(adjacencyRegistry.lookup(objA), &a);
    EXPECT_EQ(adjacencyRegistry.lookup(objB), &b);
    EXPECT_EQ(adjacencyRegistry.lookup(objectHandle(3)), nullptr);
    EXPECT_EQ(meshA.destroyed + meshB.destroyed, 0);

    releaseAdjacencyCaches();
    EXPECT_EQ(adjacencyRegistry.size(), 0u);
    EXPECT_EQ(adjacencyRegistry.lookup(objA), nullptr);

    // The next request builds again, from the mesh as it is now.
    meshA.polygons = {{0, 1, 2}, {2, 1, 0}};
    ObjectAdjacency &again = adjacencyFor(infoA, objA);
    EXPECT_EQ(ScanProbe::scans, 4);
    EXPECT_EQ(again.listFor(FakeMesh::point(0)).count, 2);
    EXPECT_EQ(adjacencyRegistry.size(), 1u);
}

TEST_F(AdjacencyRegistryTest, ObjectWithoutPolygonsIsCachedOnce) {
    FakeMesh empty;
    LWMeshInfoID info = ScanProbe::attach(empty);
    ObjectAdjacency &cache = adjacencyFor(info, objectHandle(1));
    EXPECT_EQ(cache.entryCount(), 0u);
    EXPECT_EQ(&adjacencyFor(info, objectHandle(1)), &cache);
    EXPECT_EQ(ScanProbe::scans, 2);
    EXPECT_EQ(adjacencyRegistry.size(), 1u);
}

namespace {

// A mesh info whose point handles come from a function of the index, to
// reach handles of every shape: small numbers, strided addresses, values
// that differ only in their high bits, scattered values.
struct HandleMesh {
    std::vector<std::vector<int>> polygons;
    std::vector<LWPntID> handles;
    LWMeshInfo record{};

    LWMeshInfoID info() {
        record.priv = this;
        record.scanPolys = [](LWMeshInfoID m, LWPolScanFunc *f, void *d) {
            for (size_t i = 0; i < self(m).polygons.size(); ++i)
                if (int r = f(d, FakeMesh::polygon(static_cast<int>(i))))
                    return r;
            return 0;
        };
        record.polSize = [](LWMeshInfoID m, LWPolID p) {
            return static_cast<int>(self(m).polygons[index(p)].size());
        };
        record.polVertex = [](LWMeshInfoID m, LWPolID p, int i) {
            const HandleMesh &s = self(m);
            return s.handles[static_cast<size_t>(s.polygons[index(p)][static_cast<size_t>(i)])];
        };
        return &record;
    }
    static HandleMesh &self(LWMeshInfoID m) { return *static_cast<HandleMesh *>(m->priv); }
    static size_t index(LWPolID p) { return reinterpret_cast<std::uintptr_t>(p) - 1; }
};

} // namespace

TEST(ObjectAdjacency, HandlesOfAnyShape) {
    struct Case {
        const char *name;
        std::uintptr_t (*handle)(std::uintptr_t i);
    };
    const std::vector<Case> cases = {
        {"counted from 1", [](std::uintptr_t i) { return i + 1; }},
        {"48-byte records",
         [](std::uintptr_t i) { return std::uintptr_t{0x7f0012340000} + 48 * i; }},
        {"high bits only", [](std::uintptr_t i) { return (i + 1) << 40; }},
        {"table-sized stride", [](std::uintptr_t i) { return i << 16; }},
        {"scattered",
         [](std::uintptr_t i) {
             return static_cast<std::uintptr_t>((i * 0x9E3779B97F4A7C15ull) | 1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(11);
        HandleMesh mesh;
        for (std::uintptr_t i = 0; i < 5000; ++i)
            mesh.handles.push_back(reinterpret_cast<LWPntID>(c.handle(i)));
        // A grid-like sweep with some far jumps, as real meshes have.
        for (int p = 0; p < 6000; ++p) {
            const int base = p % 9 == 0 ? static_cast<int>(rng() % 4990) : (p * 3) % 4990;
            mesh.polygons.push_back({base, base + 1, base + 2, base + 3});
        }
        std::map<LWPntID, std::vector<LWPolID>> expected;
        for (size_t p = 0; p < mesh.polygons.size(); ++p)
            for (int v : mesh.polygons[p])
                expected[mesh.handles[static_cast<size_t>(v)]].push_back(
                    FakeMesh::polygon(static_cast<int>(p)));

        ObjectAdjacency cache(objectHandle(1));
        cache.build(mesh.info());
        ASSERT_EQ(cache.entryCount(), expected.size());
        for (const auto &[point, polys] : expected)
            ASSERT_EQ(contents(cache.listFor(point)), polys);
        EXPECT_EQ(cache.entryCount(), expected.size());
        EXPECT_FALSE(cache.hasEntry(reinterpret_cast<LWPntID>(c.handle(5000))));
    }
}
