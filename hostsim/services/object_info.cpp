// The object info: the rendered layer of an object as a mesh info, its sizes
// and file name, and which lights it excludes.
#include "host/services.h"
#include "hostsim/host.h"
#include "hostsim/services/mesh_info.h"
#include "hostsim/services/service_tables.h"

namespace hostsim {

namespace {

Object *objectOf(LWItemID id) {
    Host *host = Host::current();
    if (!host || !id)
        return nullptr;
    Item *item = host->scene().findItem(id);
    return item && item->type == LWI_OBJECT ? static_cast<Object *>(item) : nullptr;
}

const Mesh *renderedLayer(LWItemID id) {
    Object *object = objectOf(id);
    return object && !object->layers.empty() ? &object->layers.front() : nullptr;
}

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

LWMeshInfoID meshInfo(LWItemID obj, int frozen) {
    const Mesh *mesh = renderedLayer(obj);
    if (!mesh)
        return nullptr;
    // The frozen mesh is the mesh as rendered: deformed and placed in the world.
    Host *host = Host::current();
    return createMeshInfo(*mesh, frozen != 0, &objectOf(obj)->motion,
                          host ? host->scene().time : 0.0);
}

int excluded(LWItemID obj, LWItemID light) {
    Object *object = objectOf(obj);
    return object && object->excludedLights.count(light) ? 1 : 0;
}

double dissolve(LWItemID, LWTime) {
    return 0.0;
}

const LWObjectInfo objectInfo = {filename, numPoints, numPolygons, meshInfo, excluded, dissolve};

} // namespace

void *objectInfoTable() {
    return const_cast<LWObjectInfo *>(&objectInfo);
}

} // namespace hostsim
