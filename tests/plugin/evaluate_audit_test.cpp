// Normal mapping when the host gives the spot's own mesh info but not the
// one that a smoothed-normal request asks for: the spot keeps every field as
// the host made it, every mesh info that was given is released, and the lock
// is free again afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <future>

#include "hostsim/host.h"
#include "hostsim/render/spot_builder.h"
#include "hostsim/scene/texture_building.h"
#include "hostsim/services/service_tables.h"
#include "mesh/adjacency.h"
#include "plugin/module.h"
#include "plugin/module_state.h"
#include "plugin/shader_callbacks.h"
#include "plugin/shader_instance.h"
#include "tests/support/paramlib_state.h"

namespace {

// The activation's object info: the host's own, except that the request
// numbered `refusedFrom` and every later one get no mesh info.
int requests = 0, refusedFrom = 0, given = 0, released = 0;
void (*hostDestroy)(LWMeshInfoID) = nullptr;

LWMeshInfoID countedMeshInfo(LWItemID object, int frozen) {
    ++requests;
    if (refusedFrom && requests >= refusedFrom)
        return nullptr;
    auto *own = static_cast<const LWObjectInfo *>(hostsim::objectInfoTable());
    LWMeshInfoID mesh = own->meshInfo(object, frozen);
    if (mesh) {
        ++given;
        hostDestroy = mesh->destroy;
        mesh->destroy = [](LWMeshInfoID m) {
            ++released;
            hostDestroy(m);
        };
    }
    return mesh;
}

LWObjectInfo countingObjectInfo;

bool shadeLockFree() {
    return std::async(std::launch::async,
                      [] {
                          if (!ondle::ShadeLock.try_lock())
                              return false;
                          ondle::ShadeLock.unlock();
                          return true;
                      })
        .get();
}

} // namespace

TEST(EvaluateAudit, SmoothedNormalWithoutMeshInfoLeavesTheSpotAsTheHostMadeIt) {
    hostsim::Host host;
    countingObjectInfo = *static_cast<const LWObjectInfo *>(hostsim::objectInfoTable());
    countingObjectInfo.meshInfo = countedMeshInfo;
    host.offer(LWOBJECTINFO_GLOBAL, &countingObjectInfo); // the sample point uses version 4
    resetParamLibState();
    ondle::releaseAdjacencyCaches();
    LWInstanceFuncs inst{};
    LWItemFuncs item{};
    LWRenderFuncs rend{};
    LWShaderHandler handler{&inst, &item, &rend, nullptr, nullptr};
    ASSERT_EQ(ondle::handlerActivate(4, hostsim::Host::global(), &handler, nullptr), 0);

    hostsim::Scene &scene = host.scene();
    hostsim::Object &object = scene.addObject("quads");
    hostsim::Mesh &mesh = object.mesh();
    mesh.basePositions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    for (std::vector<int> v : {std::vector<int>{0, 1, 4, 3}, {1, 2, 5, 4}}) {
        hostsim::Polygon p;
        p.vertices = v;
        p.surface = "Quads";
        mesh.polygons.push_back(p);
    }
    hostsim::Surface &surface = scene.addSurface("Quads", "quads");
    surface.smoothingAngle = 0.5;
    LWInstance instance = ondle::shaderCreate(nullptr, surface.id(), nullptr);
    ASSERT_TRUE(instance);
    auto *shader = static_cast<ondle::NormalMapShader *>(instance);
    ASSERT_TRUE(hostsim::addConstantLayer(scene, shader->normalMap->vparam, {0.8, 0.5, 0.6}));
    hostsim::SpotBuilder spots(object, &surface);
    const LWShaderAccess base = spots.build({0, {0.1, 0.2, 0.3, 0.4}});

    // Requests: 1 the evaluation's own, 2 the rest-pose smoothing, 3 the
    // deformed-pose smoothing.
    struct Case {
        const char *name;
        int refusedFrom;
        bool changes;
    };
    const Case cases[] = {
        {"every mesh info given", 0, true},
        {"none for the rest pose", 2, false},
        {"none for the deformed pose", 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        requests = given = released = 0;
        refusedFrom = c.refusedFrom;
        LWShaderAccess a = base;
        ondle::shaderEvaluate(instance, &a);
        EXPECT_EQ(std::memcmp(&a, &base, sizeof a) != 0, c.changes);
        EXPECT_EQ(requests, 3);
        EXPECT_EQ(released, given);
        EXPECT_TRUE(shadeLockFree());
    }
    refusedFrom = 0;
    ondle::shaderDestroy(instance);
    ondle::releaseAdjacencyCaches();
}
