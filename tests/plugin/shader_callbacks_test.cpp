// The instance and evaluation callbacks against the stand-in host. Which
// host calls of one evaluation run under ShadeLock: exactly those of
// the two smoothed-normal requests, so that render threads wait for each
// other only around the shared adjacency caches. The host's object info and
// texture evaluation are wrapped to note, for every call, whether the lock
// was held at that moment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// One noted host call, with the lock's state at the moment of entry.
struct Call {
    std::string name;
    bool locked;
};
// The wrappers are plain function pointers and cannot capture anything, so their records have to
// be global. SetUp clears them between tests.
std::vector<Call> calls;
int meshInfosGiven = 0, meshInfosDestroyed = 0;

void note(const char *name) {
    calls.push_back({name, shadeLockHeld()});
}

// A mesh info that forwards to the host's own and notes each call.
struct WrappedMesh {
    // Functions that wrapMesh does not fill in stay null. If evaluation starts using another mesh
    // info function, a forwarder must be added there.
    LWMeshInfo record{};
    LWMeshInfoID inner = nullptr;
};
// Forwarders must pass the inner record, not the wrapper, as the receiver, because each record's
// functions rely on its own priv.
LWMeshInfoID innerOf(LWMeshInfoID m) {
    return static_cast<WrappedMesh *>(m->priv)->inner;
}

LWMeshInfoID wrapMesh(LWMeshInfoID inner) {
    // A missing mesh info stays missing and is not counted as given, which keeps the given and
    // destroyed counts comparable.
    if (!inner)
        return nullptr;
    auto *w = new WrappedMesh;
    w->inner = inner;
    LWMeshInfo &r = w->record;
    r.priv = w;
    // The record is a member of the wrapper, so m dangles once the wrapper is deleted. The inner
    // mesh info therefore has to be destroyed first, while w->inner can still be read.
    r.destroy = [](LWMeshInfoID m) {
        note("destroy");
        ++meshInfosDestroyed;
        auto *w = static_cast<WrappedMesh *>(m->priv);
        w->inner->destroy(w->inner);
        delete w;
    };
    // The size, vertex and tag queries are forwarded without a note, so the lock checks below say
    // nothing about them.
    r.numPoints = [](LWMeshInfoID m) { return innerOf(m)->numPoints(innerOf(m)); };
    r.numPolygons = [](LWMeshInfoID m) { return innerOf(m)->numPolygons(innerOf(m)); };
    r.scanPolys = [](LWMeshInfoID m, LWPolScanFunc *f, void *d) {
        note("scanPolys");
        return innerOf(m)->scanPolys(innerOf(m), f, d);
    };
    r.pntBasePos = [](LWMeshInfoID m, LWPntID p, LWFVector out) {
        note("pntBasePos");
        innerOf(m)->pntBasePos(innerOf(m), p, out);
    };
    r.pntOtherPos = [](LWMeshInfoID m, LWPntID p, LWFVector out) {
        note("pntOtherPos");
        innerOf(m)->pntOtherPos(innerOf(m), p, out);
    };
    r.polSize = [](LWMeshInfoID m, LWPolID p) { return innerOf(m)->polSize(innerOf(m), p); };
    r.polVertex = [](LWMeshInfoID m, LWPolID p, int i) {
        return innerOf(m)->polVertex(innerOf(m), p, i);
    };
    r.polTag = [](LWMeshInfoID m, LWPolID p, LWID t) {
        return innerOf(m)->polTag(innerOf(m), p, t);
    };
    ++meshInfosGiven;
    return &w->record;
}

LWObjectInfo wrappedObjectInfo;
LWTextureFuncs wrappedTextures;

} // namespace

class ShaderCallbacks : public ::testing::Test, protected HandlerRecords {
protected:
    hostsim::Host host;

    void SetUp() override {
        calls.clear();
        meshInfosGiven = meshInfosDestroyed = 0;
        // The host's table is copied whole and one function replaced, so everything else behaves
        // as before.
        wrappedObjectInfo = *static_cast<const LWObjectInfo *>(hostsim::objectInfoTable());
        wrappedObjectInfo.meshInfo = [](LWItemID obj, int frozen) {
            note("meshInfo");
            // The original is fetched from the host again, since wrappedObjectInfo.meshInfo now
            // points to this lambda and calling it would recurse.
            auto *own = static_cast<const LWObjectInfo *>(hostsim::objectInfoTable());
            return wrapMesh(own->meshInfo(obj, frozen));
        };
        wrappedTextures = *static_cast<const LWTextureFuncs *>(hostsim::textureFuncsTable());
        wrappedTextures.evaluate = [](LWTextureID t, LWMicropol *mp, double *rv) {
            note("texture evaluate");
            auto *own = static_cast<const LWTextureFuncs *>(hostsim::textureFuncsTable());
            return own->evaluate(t, mp, rv);
        };
        // Both object info names lead to the same wrapped table, so meshInfo calls are noted
        // whichever one is requested.
        host.offer(LWOBJECTINFO_GLOBAL, &wrappedObjectInfo);
        host.offer(LWOBJECTINFO_GLOBAL4, &wrappedObjectInfo);
        host.offer(LWTEXTUREFUNCS_GLOBAL, &wrappedTextures);
        resetParamLibState();
        // The adjacency registry is global and outlives a test. Emptying it makes evaluation build
        // its caches anew and lets the size checks count from 0.
        ondle::adjacencyRegistry.releaseAll();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without an
        // activated handler.
        ASSERT_EQ(ondle::handlerActivate(4, hostsim::Host::global(), &handler, nullptr), 0);
    }
    void TearDown() override { ondle::adjacencyRegistry.releaseAll(); }
};

TEST_F(ShaderCallbacks, OnlyTheSmoothedNormalRequestsRunUnderTheLock) {
    hostsim::Scene &scene = host.scene();
    hostsim::Object &object = scene.addObject("quads");
    hostsim::Mesh &mesh = object.mesh();
    mesh.basePositions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    // The quads share the edge between points 1 and 4, which gives the smoothed normals a
    // neighbouring polygon to consider.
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
    // The colour (0.5, 0.5, 1.0) decodes to the normal (0, 0, 1), as 2 * 0.5 - 1 = 0 and 2 * 1 - 1
    // = 1. The layer gives the shader a texture to evaluate.
    ASSERT_TRUE(hostsim::addConstantLayer(scene, shader->normalMap->vparam, {0.5, 0.5, 1.0}));

    hostsim::SpotBuilder spots(object, &surface);
    LWShaderAccess a = spots.build({0, {0.25, 0.25, 0.25, 0.25}});
    // Creating the instance and building the spot may already have called the host. Clearing here
    // leaves only the calls of this one evaluation.
    calls.clear();
    meshInfosGiven = meshInfosDestroyed = 0;
    ondle::shaderEvaluate(instance, &a);

    // Every call between the first and the last locked one is locked (the
    // lock is held once, around both requests), the two requests each got
    // a mesh info of their own, and nothing else ran under the lock.
    size_t first = calls.size(), last = 0;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].locked) {
            first = std::min(first, i);
            last = i;
        }
    // first keeps its starting value, calls.size(), when no call was locked. Stopping here
    // prevents the loop below from reading past the end.
    ASSERT_LT(first, calls.size());
    int lockedMeshInfos = 0;
    for (size_t i = first; i <= last; ++i) {
        EXPECT_TRUE(calls[i].locked) << i << " " << calls[i].name;
        lockedMeshInfos += calls[i].name == "meshInfo";
    }
    EXPECT_EQ(lockedMeshInfos, 2);
    // Each request obtains and releases its mesh info inside the lock, so the locked stretch opens
    // with meshInfo and closes with destroy.
    EXPECT_EQ(calls[first].name, "meshInfo");
    EXPECT_EQ(calls[last].name, "destroy");
    bool textureSeen = false, otherSeenAfter = false;
    for (size_t i = 0; i < calls.size(); ++i) {
        // The texture has to be evaluated before the lock is taken, so a slow texture does not
        // hold up other render threads.
        textureSeen |= calls[i].name == "texture evaluate" && !calls[i].locked && i < first;
        otherSeenAfter |= calls[i].name == "pntOtherPos" && i > last; // the deformed edge frame
    }
    EXPECT_TRUE(textureSeen);
    EXPECT_TRUE(otherSeenAfter);
    // Counts the mesh infos used outside the lock as well as the two inside it.
    EXPECT_EQ(meshInfosGiven, meshInfosDestroyed); // every mesh info released
    EXPECT_FALSE(shadeLockHeld());

    ondle::shaderDestroy(instance);
}

TEST_F(ShaderCallbacks, InitAndCleanupDropEveryAdjacencyCache) {
    hostsim::Scene &scene = host.scene();
    hostsim::Object &object = scene.addObject("quad");
    object.mesh().basePositions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    hostsim::Polygon p;
    p.vertices = {0, 1, 2, 3};
    object.mesh().polygons = {p};
    hostsim::Surface &surface = scene.addSurface("Default", "quad");
    LWInstance instance = ondle::shaderCreate(nullptr, surface.id(), nullptr);
    ASSERT_TRUE(instance);
    auto *shader = static_cast<ondle::NormalMapShader *>(instance);
    ASSERT_TRUE(hostsim::addConstantLayer(scene, shader->normalMap->vparam, {0.5, 0.5, 1.0}));
    hostsim::SpotBuilder spots(object, &surface);

    // Builds a fresh shader access each time, so nothing written by one evaluation carries over
    // into the next.
    auto shadeOnce = [&] {
        LWShaderAccess a = spots.build({0, {0.25, 0.25, 0.25, 0.25}});
        ondle::shaderEvaluate(instance, &a);
    };
    shadeOnce();
    EXPECT_EQ(ondle::adjacencyRegistry.size(), 1u);
    // A null return means success. The registry must be empty afterwards, and the next shading has
    // to rebuild the cache, which the size of 1 confirms.
    EXPECT_EQ(ondle::shaderInit(instance, 0), nullptr);
    EXPECT_EQ(ondle::adjacencyRegistry.size(), 0u);
    shadeOnce();
    EXPECT_EQ(ondle::adjacencyRegistry.size(), 1u);
    ondle::shaderCleanup(instance);
    EXPECT_EQ(ondle::adjacencyRegistry.size(), 0u);
    EXPECT_FALSE(shadeLockHeld());
    ondle::shaderDestroy(instance);
}

TEST_F(ShaderCallbacks, CopyKeepsTheDestinationsParameterAndSurface) {
    hostsim::Scene &scene = host.scene();
    hostsim::Surface &a = scene.addSurface("A", "");
    hostsim::Surface &b = scene.addSurface("B", "");
    auto *from =
        static_cast<ondle::NormalMapShader *>(ondle::shaderCreate(nullptr, a.id(), nullptr));
    auto *to = static_cast<ondle::NormalMapShader *>(ondle::shaderCreate(nullptr, b.id(), nullptr));
    ASSERT_TRUE(from && to);
    // Remembered before the copy, so that the check compares the parameter's identity and not its
    // contents.
    ondle::TexturedParam *ownParam = to->normalMap.get();
    from->mode = 0;
    // Only the source gets a description here, so the text found in the destination must have
    // arrived through shaderCopy.
    ondle::shaderDescln(from);
    EXPECT_EQ(ondle::shaderCopy(to, from), nullptr);
    EXPECT_EQ(to->normalMap.get(), ownParam);
    EXPECT_EQ(to->surface, b.id());
    EXPECT_EQ(to->mode, 0);
    EXPECT_STREQ(to->description, "Ondle's Normal-Map Shader version 0.28");
    // The instances must not share a parameter, because each is destroyed separately below.
    EXPECT_NE(from->normalMap.get(), ownParam);
    ondle::shaderDestroy(from);
    ondle::shaderDestroy(to);
}
