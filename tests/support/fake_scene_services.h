// Small in-memory surface, scene-object and object-info services for unit
// tests: objects by name with layers of FakeMesh, the surfaces each object
// uses, and surface names and channel groups. One FakeSceneServices at a time.
#ifndef ONDLE_TESTS_SUPPORT_FAKE_SCENE_SERVICES_H
#define ONDLE_TESTS_SUPPORT_FAKE_SCENE_SERVICES_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/services.h"
#include "hostsim/services/host.h"
#include "tests/support/fake_handle.h"
#include "tests/support/fake_mesh.h"

struct FakeSceneServices {
    struct Layer {
        bool exists = true;
        FakeMesh *mesh = nullptr; // null: the host gives no mesh info
    };
    struct Object {
        std::string name;
        std::vector<Layer> layers;
        std::vector<LWSurfaceID> surfaces; // what byObject lists; empty: no list at all
    };
    struct SurfaceRecord {
        const char *name = nullptr;
        LWChanGroupID group = nullptr;
    };

    std::vector<Object> objects;
    std::map<LWSurfaceID, SurfaceRecord> surfaces;

    // The object info's meshInfo: one mesh for every object, and the calls.
    FakeMesh *objectMesh = nullptr;
    std::vector<std::pair<LWItemID, int>> meshInfoCalls; // (object, frozen)

    LWSurfaceFuncs surfaceFuncs{};
    LWSceneObjects sceneObjects{};
    LWObjectInfo objectInfo{};

    static FakeSceneServices *&current() {
        static FakeSceneServices *fake = nullptr;
        return fake;
    }

    FakeSceneServices() {
        current() = this;
        surfaceFuncs.byObject = [](const char *objName) -> LWSurfaceID * {
            for (auto &o : self().objects)
                if (o.name == objName) {
                    if (o.surfaces.empty())
                        return nullptr;
                    if (o.surfaces.back())
                        o.surfaces.push_back(nullptr); // the list ends with a null entry
                    return o.surfaces.data();
                }
            return nullptr;
        };
        surfaceFuncs.name = [](LWSurfaceID s) -> const char * {
            auto it = self().surfaces.find(s);
            return it == self().surfaces.end() ? nullptr : it->second.name;
        };
        surfaceFuncs.chanGrp = [](LWSurfaceID s) -> LWChanGroupID {
            auto it = self().surfaces.find(s);
            return it == self().surfaces.end() ? nullptr : it->second.group;
        };

        sceneObjects.numObjects = [] { return static_cast<int>(self().objects.size()); };
        sceneObjects.userName = [](int obj) { return object(obj).name.c_str(); };
        sceneObjects.maxLayers = [](int obj) {
            return static_cast<int>(object(obj).layers.size());
        };
        sceneObjects.layerExists = [](int obj, int layer) {
            return object(obj).layers.at(static_cast<size_t>(layer)).exists ? 1 : 0;
        };
        sceneObjects.layerMesh = [](int obj, int layer) -> LWMeshInfoID {
            FakeMesh *m = object(obj).layers.at(static_cast<size_t>(layer)).mesh;
            return m ? m->info() : nullptr;
        };

        objectInfo.meshInfo = [](LWItemID obj, int frozen) -> LWMeshInfoID {
            self().meshInfoCalls.emplace_back(obj, frozen);
            return self().objectMesh ? self().objectMesh->info() : nullptr;
        };
    }
    ~FakeSceneServices() {
        if (current() == this)
            current() = nullptr;
    }
    FakeSceneServices(const FakeSceneServices &) = delete;
    FakeSceneServices &operator=(const FakeSceneServices &) = delete;

    void offerTo(hostsim::Host &host) {
        host.offer(LWSURFACEFUNCS_GLOBAL, &surfaceFuncs);
        host.offer(LWSCENEOBJECTS_GLOBAL, &sceneObjects);
        host.offer(LWOBJECTINFO_GLOBAL4, &objectInfo);
    }

private:
    static FakeSceneServices &self() { return *current(); }
    static Object &object(int obj) { return self().objects.at(static_cast<size_t>(obj)); }
};

#endif
