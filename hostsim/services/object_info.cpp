// The object info: the rendered layer of an object as a mesh info, its sizes
// and file name, and which lights it excludes.
#include "host/services.h"
#include "hostsim/services/frozen_mesh.h"
#include "hostsim/services/host.h"
#include "hostsim/services/mesh_info.h"
#include "hostsim/services/service_tables.h"

namespace hostsim {

namespace {

// The type check must come before the static_cast: a light's or camera's handle is found in the
// scene too, and gives null here instead of a wrongly typed record.
Object *objectOf(Scene &scene, LWItemID id) {
    Item *item = scene.findItem(id);
    return item && item->type == LWI_OBJECT ? static_cast<Object *>(item) : nullptr;
}

// A null handle or no current host gives null, so the callers below need only one test.
Object *objectOf(LWItemID id) {
    Host *host = Host::current();
    return host && id ? objectOf(host->scene(), id) : nullptr;
}

// Layer 0 stands for the whole object in this service, so the counts and the mesh info all
// describe the same mesh. An object without layers gives null.
const Mesh *renderedLayer(LWItemID id) {
    Object *object = objectOf(id);
    return object && !object->layers.empty() ? &object->layers.front() : nullptr;
}

// The text belongs to the object record. An object without a file name gives an empty string; null
// means no such object.
const char *filename(LWItemID obj) {
    Object *object = objectOf(obj);
    return object ? object->filename.c_str() : nullptr;
}

int numPoints(LWItemID obj) {
    const Mesh *mesh = renderedLayer(obj);
    return mesh ? static_cast<int>(mesh->basePositions.size()) : 0;
}

int numPolygons(LWItemID obj) {
    const Mesh *mesh = renderedLayer(obj);
    return mesh ? static_cast<int>(mesh->polygons.size()) : 0;
}

// A frozen request prefers the view already kept on the object and otherwise makes a new mesh info
// from the layer.
LWMeshInfoID meshInfo(LWItemID obj, int frozen) {
    Host *host = Host::current();
    Object *object = host && obj ? objectOf(host->scene(), obj) : nullptr;
    if (!object || object->layers.empty())
        return nullptr;
    // The frozen mesh is the mesh as rendered: deformed and placed in the world.
    const Mesh &mesh = object->layers.front();
    const double time = host->scene().time;
    // The kept view serves only while it matches this mesh, motion and scene time. Without that
    // test, a request after a time change would read the old pose.
    if (frozen && object->frozenMesh && object->frozenMesh->describes(mesh, object->motion, time))
        return createFrozenMeshInfo(mesh, object->frozenMesh);
    return createMeshInfo(mesh, frozen != 0, &object->motion, time);
}

// An unknown object answers 0, the same as an object that does not exclude the light.
int excluded(LWItemID obj, LWItemID light) {
    Object *object = objectOf(obj);
    return object && object->excludedLights.count(light) ? 1 : 0;
}

double dissolve(LWItemID, LWTime) {
    return 0.0;
}

// Entries are matched by position: numPoints and numPolygons share a signature, so swapping them
// would still compile.
const LWObjectInfo objectInfo = {filename, numPoints, numPolygons, meshInfo, excluded, dissolve};

} // namespace

void *objectInfoTable() {
    return const_cast<LWObjectInfo *>(&objectInfo);
}

} // namespace hostsim
