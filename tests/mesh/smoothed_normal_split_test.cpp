// The smoothed-normal request in its two halves (the host calls under the
// lock, the arithmetic after it) against the plain request that interleaves
// them, in the same process: the same host calls in the same order, and the
// same result to the last bit. Small scenes through the stand-in host's mesh
// infos (a bent tube of quads, a sphere with triangle fans at its poles, a
// box), and a fan around one point with more neighbours than a request holds
// at once, so that the overflow path is taken too.
#include "mesh/smoothed_normal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/services.h"
#include "hostsim/scene/deformers.h"
#include "hostsim/scene/mesh_builders.h"
#include "hostsim/scene/scene.h"
#include "hostsim/services/mesh_info.h"
#include "mesh/adjacency.h"

using namespace ondle;

namespace {

const LWItemID kObject = reinterpret_cast<LWItemID>(static_cast<std::uintptr_t>(0x9000));

// Every mesh-info call of a request, with its arguments, in order.
struct HostLog {
    std::vector<std::string> calls;
    void note(const char *name, const void *a = nullptr, long b = 0) {
        calls.push_back(std::string(name) + " " + std::to_string(reinterpret_cast<uintptr_t>(a)) +
                        " " + std::to_string(b));
    }
};

HostLog *activeLog = nullptr;
const hostsim::Mesh *activeMesh = nullptr;
bool activeFrozen = false;

// A mesh info that notes each call and forwards it to the stand-in host's own.
struct LoggedMesh {
    LWMeshInfo record{};
    LWMeshInfoID inner = nullptr;
};
LWMeshInfoID innerOf(LWMeshInfoID m) {
    return static_cast<LoggedMesh *>(m->priv)->inner;
}

LWMeshInfoID loggedMeshInfo(LWItemID, int frozen) {
    activeLog->note("meshInfo", nullptr, frozen);
    auto *w = new LoggedMesh;
    w->inner = hostsim::createMeshInfo(*activeMesh, activeFrozen);
    LWMeshInfo &r = w->record;
    r.priv = w;
    r.destroy = [](LWMeshInfoID m) {
        activeLog->note("destroy");
        auto *w = static_cast<LoggedMesh *>(m->priv);
        w->inner->destroy(w->inner);
        delete w;
    };
    r.scanPolys = [](LWMeshInfoID m, LWPolScanFunc *f, void *d) {
        activeLog->note("scanPolys");
        return innerOf(m)->scanPolys(innerOf(m), f, d);
    };
    r.polSize = [](LWMeshInfoID m, LWPolID p) {
        activeLog->note("polSize", p);
        return innerOf(m)->polSize(innerOf(m), p);
    };
    r.polVertex = [](LWMeshInfoID m, LWPolID p, int i) {
        activeLog->note("polVertex", p, i);
        return innerOf(m)->polVertex(innerOf(m), p, i);
    };
    r.pntBasePos = [](LWMeshInfoID m, LWPntID p, LWFVector out) {
        activeLog->note("pntBasePos", p);
        innerOf(m)->pntBasePos(innerOf(m), p, out);
    };
    r.pntOtherPos = [](LWMeshInfoID m, LWPntID p, LWFVector out) {
        activeLog->note("pntOtherPos", p);
        innerOf(m)->pntOtherPos(innerOf(m), p, out);
    };
    return &w->record;
}

const LWObjectInfo *objectInfo() {
    static const LWObjectInfo info = {nullptr, nullptr, nullptr, loggedMeshInfo, nullptr, nullptr};
    return &info;
}

// The plain request: each polygon's normal made as soon as its corners are
// read, every sum and test between the host calls, all of it in one go.
Vector3 plainPolygonNormal(LWMeshInfoID mesh, LWPolID polygon, bool other) {
    const int n = mesh->polSize(mesh, polygon);
    if (n < 3)
        return {};
    auto at = [&](int i) {
        LWFVector p = {0.0f, 0.0f, 0.0f};
        (other ? mesh->pntOtherPos : mesh->pntBasePos)(mesh, mesh->polVertex(mesh, polygon, i), p);
        return Vector3(p[0], p[1], p[2]);
    };
    const Vector3 p0 = at(0);
    const Vector3 p1 = at(1);
    const Vector3 pL = at(n - 1);
    return normalized(cross(p1 - p0, pL - p0));
}

bool plainSmoothedNormal(const LWShaderAccess &access, double angle, bool other, Vector3 &out) {
    if (!access.polygon)
        return false;
    LWMeshInfoID mesh = objectInfo()->meshInfo(access.objID, 1);
    ObjectAdjacency &cache = adjacencyFor(mesh, access.objID);
    const PointPolygonList *lists[4];
    for (int k = 0; k < 4; ++k)
        lists[k] = &cache.listFor(access.verts[k]);
    const double limit = std::cos(angle);
    const Vector3 nS = plainPolygonNormal(mesh, access.polygon, other);
    Vector3 acc;
    Vector3 sums[4] = {nS, nS, nS, nS};
    for (int k = 0; k < 4; ++k)
        for (std::int32_t j = 0; j < lists[k]->count; ++j) {
            const LWPolID p = lists[k]->polys[j];
            if (p == access.polygon)
                continue;
            const Vector3 nP = plainPolygonNormal(mesh, p, other);
            if (dot(nS, nP) > limit)
                sums[k] += nP;
        }
    for (int k = 0; k < 4; ++k)
        acc += static_cast<double>(access.weights[k]) * normalized(sums[k]);
    mesh->destroy(mesh);
    out = normalized(acc);
    return true;
}

bool sameBits(const Vector3 &a, const Vector3 &b) {
    const double x[3] = {a.x, a.y, a.z}, y[3] = {b.x, b.y, b.z};
    return std::memcmp(x, y, sizeof x) == 0;
}

// Every polygon of the mesh shaded at a few spots, with each angle, from both
// position sets, through frozen and plain mesh infos.
void expectSplitMatchesPlain(const hostsim::Mesh &mesh, std::size_t polygonStride = 1) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> weight(0.0f, 1.0f);
    const double angles[] = {0.0, 0.3, 89.5 * M_PI / 180.0, M_PI / 2, 3.0};
    for (bool frozen : {false, true}) {
        releaseAdjacencyCaches();
        activeMesh = &mesh;
        activeFrozen = frozen;
        HostLog log;
        activeLog = &log;
        // The cache is built by the first request; the comparisons start after it.
        LWShaderAccess first{};
        first.objID = kObject;
        first.polygon = hostsim::polygonHandle(0);
        Vector3 unused;
        ASSERT_TRUE(smoothedNormal(objectInfo(), first, 0.0, false, unused));
        for (std::size_t p = 0; p < mesh.polygons.size(); p += polygonStride) {
            const std::vector<int> &v = mesh.polygons[p].vertices;
            LWShaderAccess access{};
            access.objID = kObject;
            access.polygon = hostsim::polygonHandle(static_cast<int>(p));
            for (int k = 0; k < 4; ++k) {
                // Triangles leave the fourth slot empty, as the host does.
                access.verts[k] = k < static_cast<int>(v.size())
                                      ? hostsim::pointHandle(v[static_cast<std::size_t>(k)])
                                      : nullptr;
                access.weights[k] = access.verts[k] ? weight(rng) : 0.0f;
            }
            for (double angle : angles)
                for (bool other : {false, true}) {
                    Vector3 split{9, 9, 9}, plain{7, 7, 7};
                    log.calls.clear();
                    ASSERT_TRUE(smoothedNormal(objectInfo(), access, angle, other, split));
                    const std::vector<std::string> splitCalls = log.calls;
                    log.calls.clear();
                    ASSERT_TRUE(plainSmoothedNormal(access, angle, other, plain));
                    ASSERT_EQ(splitCalls, log.calls)
                        << "polygon " << p << " angle " << angle << " other " << other;
                    ASSERT_TRUE(sameBits(split, plain))
                        << "polygon " << p << " angle " << angle << " other " << other << ": ("
                        << split.x << ", " << split.y << ", " << split.z << ") against (" << plain.x
                        << ", " << plain.y << ", " << plain.z << ")";
                }
        }
        activeLog = nullptr;
    }
    releaseAdjacencyCaches();
}

} // namespace

TEST(SmoothedNormalSplit, BentTubeOfQuads) {
    hostsim::Mesh tube = hostsim::makeCylinder(24, 8, 0.5, 4.0);
    hostsim::bend(tube, 1.4);
    expectSplitMatchesPlain(tube);
}

TEST(SmoothedNormalSplit, SphereWithTriangleFansAndABox) {
    hostsim::Mesh sphere = hostsim::makeUVSphere(16, 8);
    hostsim::twist(sphere, 0.7);
    expectSplitMatchesPlain(sphere);
    expectSplitMatchesPlain(hostsim::makeBox());
}

TEST(SmoothedNormalSplit, FanWithMoreNeighboursThanARequestHolds) {
    // A cone of thin triangles around one apex, wavy so that some neighbours
    // fall outside the angle: each slot at the apex lists them all.
    hostsim::Mesh fan;
    const int blades = 3 * SmoothingRequest::kCapacity + 17;
    fan.basePositions.push_back({0.0f, 0.0f, 1.0f});
    for (int i = 0; i < blades; ++i) {
        const double a = 2 * M_PI * i / blades;
        fan.basePositions.push_back({static_cast<float>(std::cos(a)),
                                     static_cast<float>(std::sin(a)),
                                     static_cast<float>(0.4 * std::sin(9 * a))});
    }
    for (int i = 0; i < blades; ++i) {
        hostsim::Polygon blade;
        blade.vertices = {0, 1 + i, 1 + (i + 1) % blades};
        blade.surface = "Default";
        fan.polygons.push_back(blade);
    }
    fan.otherPositions = fan.basePositions;
    for (auto &p : fan.otherPositions)
        p[2] *= 1.5f;
    expectSplitMatchesPlain(fan, 23);
}
