// The scene objects by index ("Scene Objects 4"): names, files and the mesh
// of each layer.
#include "host/services.h"
#include "hostsim/scene/param_world.h"
#include "hostsim/services/current_scene.h"
#include "hostsim/services/mesh_info.h"
#include "hostsim/services/service_guard.h"
#include "hostsim/services/service_tables.h"

namespace hostsim {

namespace {

// Every function here that takes an index goes through this check, so a negative or too large
// index, or no scene, gives null.
Object *objectAt(int index) {
    Scene *scene = currentScene();
    if (!scene || index < 0 || index >= static_cast<int>(scene->objects.size()))
        return nullptr;
    return scene->objects[index].get();
}

int soNumObjects() noexcept {
    Scene *scene = currentScene();
    return scene ? static_cast<int>(scene->objects.size()) : 0;
}

const char *soUserName(int obj) noexcept {
    Object *o = objectAt(obj);
    return o ? o->name.c_str() : nullptr;
}

// An object that has no file gives null here, not an empty string.
const char *soFilename(int obj) noexcept {
    Object *o = objectAt(obj);
    return o && !o->filename.empty() ? o->filename.c_str() : nullptr;
}

int soMaxLayers(int obj) noexcept {
    Object *o = objectAt(obj);
    return o ? static_cast<int>(o->layers.size()) : 0;
}

// Layers are numbered without gaps from 0: with three layers, 0 to 2 exist and 3 does not.
int soLayerExists(int obj, int layer) noexcept {
    Object *o = objectAt(obj);
    return o && layer >= 0 && layer < static_cast<int>(o->layers.size()) ? 1 : 0;
}

// Asks for the deformed pose but gives no placement, so other positions stay in object
// coordinates, unlike the object info's frozen mesh. The plug-in releases the result through its
// destroy entry.
LWMeshInfoID soLayerMesh(int obj, int layer) noexcept {
    return guarded(nullptr, [&]() -> LWMeshInfoID {
        if (!soLayerExists(obj, layer))
            return nullptr;
        // soLayerExists has just confirmed object and layer, so neither needs another null or
        // range test.
        return createMeshInfo(objectAt(obj)->layers[layer], true);
    });
}

// Matched by position; soUserName and soFilename have the same signature and could be swapped
// unnoticed.
const LWSceneObjects table = {soNumObjects, soUserName,    soFilename,
                              soMaxLayers,  soLayerExists, soLayerMesh};

} // namespace

void *sceneObjectsTable() {
    return const_cast<LWSceneObjects *>(&table);
}

} // namespace hostsim
