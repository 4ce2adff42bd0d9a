// Normal mapping when the smoothed normals cannot be made: the host gives
// the spot's own mesh info but not the one that a smoothed-normal request
// asks for, or memory runs out while the object's adjacency cache is built.
// The spot keeps every field as the host made it, every mesh info that was
// given is released, and the lock is free again afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "hostsim/render/spot_builder.h"
#include "hostsim/scene/texture_building.h"
#include "hostsim/services/host.h"
#include "hostsim/services/service_tables.h"
#include "mesh/adjacency.h"
#include "plugin/module.h"
#include "plugin/module_state.h"
#include "plugin/shader_callbacks.h"
#include "plugin/shader_instance.h"
#include "tests/support/handler_records.h"
#include "tests/support/paramlib_state.h"
#include "tests/support/shade_lock.h"

namespace {

// The activation's object info: the host's own, except that the request
// numbered `refusedFrom` and every later one get no mesh info.
// With failBuild, the mesh info of the first smoothed-normal request runs
// out of memory when the cache build reads a polygon's vertices.
int requests = 0, refusedFrom = 0, given = 0, released = 0;
bool failBuild = false;
void (*hostDestroy)(LWMeshInfoID) = nullptr;

LWPntID exhaustedPolVertex(LWMeshInfoID, LWPolID, int) {
    throw std::bad_alloc();
}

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
        if (failBuild && requests == 2)
            mesh->polVertex = exhaustedPolVertex;
    }
    return mesh;
}

LWObjectInfo countingObjectInfo;

} // namespace

class EvaluateMargins : public ::testing::Test, protected HandlerRecords {
protected:
    hostsim::Host host;
    hostsim::Object *object = nullptr;
    hostsim::Surface *surface = nullptr;
    LWInstance instance = nullptr;

    void SetUp() override {
        requests = refusedFrom = given = released = 0;
        failBuild = false;
        countingObjectInfo = *static_cast<const LWObjectInfo *>(hostsim::objectInfoTable());
        countingObjectInfo.meshInfo = countedMeshInfo;
        host.offer(LWOBJECTINFO_GLOBAL, &countingObjectInfo); // the sample point uses version 4
        resetParamLibState();
        ondle::releaseAdjacencyCaches();
        ASSERT_EQ(ondle::handlerActivate(4, hostsim::Host::global(), &handler, nullptr), 0);

        hostsim::Scene &scene = host.scene();
        object = &scene.addObject("quads");
        hostsim::Mesh &mesh = object->mesh();
        mesh.basePositions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
        for (std::vector<int> v : {std::vector<int>{0, 1, 4, 3}, {1, 2, 5, 4}}) {
            hostsim::Polygon p;
            p.vertices = v;
            p.surface = "Quads";
            mesh.polygons.push_back(p);
        }
        surface = &scene.addSurface("Quads", "quads");
        surface->smoothingAngle = 0.5;
        instance = ondle::shaderCreate(nullptr, surface->id(), nullptr);
        ASSERT_TRUE(instance);
        auto *shader = static_cast<ondle::NormalMapShader *>(instance);
        ASSERT_TRUE(hostsim::addConstantLayer(scene, shader->normalMap->vparam, {0.8, 0.5, 0.6}));
    }
    void TearDown() override {
        refusedFrom = 0;
        failBuild = false;
        if (instance)
            ondle::shaderDestroy(instance);
        ondle::releaseAdjacencyCaches();
    }

    LWShaderAccess spot() const {
        return hostsim::SpotBuilder(*object, surface).build({0, {0.1, 0.2, 0.3, 0.4}});
    }
    // Shades the spot; true when any byte of the record changed.
    bool shadeChanges() {
        requests = given = released = 0;
        const LWShaderAccess base = spot();
        LWShaderAccess a = base;
        ondle::shaderEvaluate(instance, &a);
        return std::memcmp(&a, &base, sizeof a) != 0;
    }
};

TEST_F(EvaluateMargins, SmoothedNormalWithoutMeshInfoLeavesTheSpotAsTheHostMadeIt) {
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
        refusedFrom = c.refusedFrom;
        EXPECT_EQ(shadeChanges(), c.changes);
        EXPECT_EQ(requests, 3);
        EXPECT_EQ(released, given);
        EXPECT_TRUE(shadeLockFree());
    }
}

TEST_F(EvaluateMargins, CacheBuildOutOfMemoryLeavesTheSpotAndTheNextOneBuildsAgain) {
    failBuild = true;
    EXPECT_FALSE(shadeChanges());
    EXPECT_EQ(requests, 2) << "the deformed-pose request is not made";
    EXPECT_EQ(released, given);
    EXPECT_TRUE(shadeLockFree());
    EXPECT_EQ(ondle::adjacencyRegistry.size(), 0u) << "no half-built cache is kept";

    failBuild = false;
    EXPECT_TRUE(shadeChanges());
    EXPECT_EQ(released, given);
    EXPECT_EQ(ondle::adjacencyRegistry.size(), 1u);
}
