// Smoothed normals against a plain, independent reading of the rule: for each
// of the four slots, the shaded polygon's normal plus every other polygon at
// the slot's point whose normal lies strictly within the angle of the shaded
// one, normalised and blended by the host's weights. Random meshes with
// crowded points (many more neighbours per point than a request takes in one
// go), repeated uses, degenerate polygons and unknown or null slot points
// keep the fast path honest.
#include "mesh/smoothed_normal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "host/services.h"
#include "mesh/adjacency.h"
#include "tests/support/fake_mesh.h"

using namespace ondle;

namespace {

const LWItemID kObject = reinterpret_cast<LWItemID>(static_cast<std::uintptr_t>(0x7000));

FakeMesh *currentMesh = nullptr;

LWMeshInfoID meshInfoOf(LWItemID, int) {
    return currentMesh ? currentMesh->info() : nullptr;
}

const LWObjectInfo *objectInfo() {
    static const LWObjectInfo info = {nullptr, nullptr, nullptr, meshInfoOf, nullptr, nullptr};
    return &info;
}

// The normal of a polygon from its first, second and last vertices, read
// straight from the fake mesh's arrays.
Vector3 referencePolygonNormal(const FakeMesh &mesh, int polygon, bool other) {
    const std::vector<int> &v = mesh.polygons[static_cast<size_t>(polygon)];
    if (v.size() < 3)
        return {};
    const auto &pos = other && !mesh.other.empty() ? mesh.other : mesh.points;
    auto at = [&](int i) {
        const auto &p = pos[static_cast<size_t>(i)];
        return Vector3(p[0], p[1], p[2]);
    };
    const Vector3 p0 = at(v.front());
    return normalized(cross(at(v[1]) - p0, at(v.back()) - p0));
}

Vector3 referenceSmoothedNormal(const FakeMesh &mesh, const LWShaderAccess &access, double angle,
                                bool other) {
    // Point to polygons, one entry per use, in polygon order.
    std::map<LWPntID, std::vector<int>> uses;
    for (size_t p = 0; p < mesh.polygons.size(); ++p)
        for (int point : mesh.polygons[p])
            uses[FakeMesh::point(point)].push_back(static_cast<int>(p));
    const int shaded = static_cast<int>(reinterpret_cast<std::uintptr_t>(access.polygon) - 1);
    const Vector3 nS = referencePolygonNormal(mesh, shaded, other);
    const double limit = std::cos(angle);
    Vector3 acc;
    for (int k = 0; k < 4; ++k) {
        Vector3 sum = nS;
        for (int p : uses[access.verts[k]]) {
            if (p == shaded)
                continue;
            const Vector3 nP = referencePolygonNormal(mesh, p, other);
            if (dot(nS, nP) > limit)
                sum += nP;
        }
        acc += static_cast<double>(access.weights[k]) * normalized(sum);
    }
    return normalized(acc);
}

} // namespace

TEST(SmoothedNormalReference, MatchesThePlainRuleOnRandomCrowdedMeshes) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    std::uniform_real_distribution<double> angles(0.0, 3.2);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        releaseAdjacencyCaches();
        FakeMesh mesh;
        // Few points and many polygons: a point is met by twenty polygons or
        // more, some of them several times over.
        const int points = 6 + trial % 10;
        for (int i = 0; i < points; ++i) {
            mesh.points.push_back({coordinate(rng), coordinate(rng), coordinate(rng)});
            mesh.other.push_back({coordinate(rng), coordinate(rng), coordinate(rng)});
        }
        // Points at which every polygon lies in one plane, so that whole
        // groups of neighbours are accepted or rejected together.
        if (trial % 4 == 0)
            for (int i = 0; i < points; ++i)
                mesh.points[static_cast<size_t>(i)][2] = 0.0f;
        const int polygons = 40 + trial * 3;
        for (int p = 0; p < polygons; ++p) {
            std::vector<int> vertices(1 + rng() % 6);
            for (int &v : vertices)
                v = static_cast<int>(rng() % static_cast<unsigned>(points));
            mesh.polygons.push_back(vertices);
        }
        currentMesh = &mesh;
        for (int request = 0; request < 12; ++request) {
            SCOPED_TRACE(request);
            LWShaderAccess access{};
            access.objID = kObject;
            access.polygon = FakeMesh::polygon(static_cast<int>(rng() % unsigned(polygons)));
            for (int k = 0; k < 4; ++k) {
                const unsigned pick = rng() % (unsigned(points) + 2);
                // Beyond the mesh's points: a null slot and a point no polygon uses.
                access.verts[k] = pick < unsigned(points)    ? FakeMesh::point(int(pick))
                                  : pick == unsigned(points) ? nullptr
                                                             : FakeMesh::point(points + 50);
                access.weights[k] = k == 3 && request % 3 == 0 ? 0.0f : float(rng() % 100) / 99;
            }
            const double angle = angles(rng);
            for (bool other : {false, true}) {
                Vector3 got{9, 9, 9};
                ASSERT_TRUE(smoothedNormal(objectInfo(), access, angle, other, got));
                const Vector3 want = referenceSmoothedNormal(mesh, access, angle, other);
                EXPECT_NEAR(got.x, want.x, 1e-12) << "other " << other;
                EXPECT_NEAR(got.y, want.y, 1e-12) << "other " << other;
                EXPECT_NEAR(got.z, want.z, 1e-12) << "other " << other;
            }
        }
        EXPECT_EQ(mesh.destroyed, 12 * 2) << "every request releases its mesh info";
        currentMesh = nullptr;
    }
    releaseAdjacencyCaches();
}
