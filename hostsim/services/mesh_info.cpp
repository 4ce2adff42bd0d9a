// Point and polygon handles are indices counted from 1 (scene.h); every read
// checks them, so a stale or foreign handle yields zeros, null or 0 instead
// of a read outside the mesh.
#include "hostsim/services/mesh_info.h"

#include "hostsim/services/frozen_mesh.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace hostsim {

namespace {

struct MeshInfoRecord {
    LWMeshInfo info{};
    const Mesh *mesh = nullptr;
    bool frozen = false;
    bool placed = false; // deformed positions go through objectToWorld and position
    Mat3 objectToWorld = identityMat3();
    Vec3 position{0, 0, 0};
    const VertexMap *selected = nullptr;
    // Set when the render's frozen mesh still describes the mesh: the
    // polygons' vertices and the placed deformed pose are read from it.
    std::shared_ptr<const FrozenMesh> view;
};

MeshInfoRecord &recordOf(LWMeshInfoID id) {
    return *static_cast<MeshInfoRecord *>(id->priv);
}
const Mesh &meshOf(LWMeshInfoID id) {
    return *recordOf(id).mesh;
}

const Polygon *polygonOf(LWMeshInfoID id, LWPolID polygon) {
    const Mesh &mesh = meshOf(id);
    const int index = polygonIndex(polygon);
    if (index < 0 || static_cast<size_t>(index) >= mesh.polygons.size())
        return nullptr;
    return &mesh.polygons[static_cast<size_t>(index)];
}

bool validPoint(const Mesh &mesh, LWPntID point) {
    const int index = pointIndex(point);
    return index >= 0 && static_cast<size_t>(index) < mesh.basePositions.size();
}

void storePosition(const Vec3f &v, LWFVector pos) {
    pos[0] = v[0];
    pos[1] = v[1];
    pos[2] = v[2];
}

// Render threads ask for a mesh info on every shaded spot and give it back
// before the next, so records are kept for reuse by the thread that gives
// them back instead of going through the heap each time. A record may be
// given back on another thread than the one that took it; it then joins
// that thread's spares.
//
// A spare keeps the frozen mesh it last read, so that the next request for
// the same mesh, nearly every request of a render, copies no shared pointer:
// its count is one word that every render thread would otherwise write twice
// per request. A spare lets go of it when it serves another mesh or the mesh
// itself, or when its thread ends; until then a thread keeps alive at most
// the frozen meshes of the few records it had out at once.
std::vector<std::unique_ptr<MeshInfoRecord>> &spareRecords() {
    thread_local std::vector<std::unique_ptr<MeshInfoRecord>> spares;
    return spares;
}

constexpr size_t kMaxSpareRecords = 16;

// A cleared record, holding `view` when it is given (a spare that read the
// same frozen mesh is preferred, and its hold is kept as it is) and no
// frozen mesh otherwise.
std::unique_ptr<MeshInfoRecord> takeRecord(const std::shared_ptr<const FrozenMesh> *view) {
    auto &spares = spareRecords();
    if (spares.capacity() == 0)
        spares.reserve(kMaxSpareRecords); // so that giving a record back never allocates
    std::unique_ptr<MeshInfoRecord> record;
    if (spares.empty()) {
        record = std::make_unique<MeshInfoRecord>();
    } else {
        size_t pick = spares.size() - 1;
        for (size_t i = spares.size(); view && i-- > 0;)
            if (spares[i]->view == *view) {
                pick = i;
                break;
            }
        record = std::move(spares[pick]);
        spares[pick] = std::move(spares.back());
        spares.pop_back();
    }
    std::shared_ptr<const FrozenMesh> kept = std::move(record->view);
    *record = MeshInfoRecord{};
    if (view && kept != *view)
        kept = *view; // another mesh, or a new record: the one copy of a request
    else if (!view)
        kept.reset();
    record->view = std::move(kept);
    return record;
}

void destroy(LWMeshInfoID id) {
    std::unique_ptr<MeshInfoRecord> record(&recordOf(id));
    auto &spares = spareRecords();
    if (spares.size() < spares.capacity())
        spares.push_back(std::move(record));
    // Otherwise (a thread that never took one, or spares enough) it is freed.
}

int numPoints(LWMeshInfoID id) {
    return static_cast<int>(meshOf(id).basePositions.size());
}

int numPolygons(LWMeshInfoID id) {
    return static_cast<int>(meshOf(id).polygons.size());
}

int scanPoints(LWMeshInfoID id, LWPntScanFunc *func, void *data) {
    const int n = numPoints(id);
    for (int i = 0; i < n; ++i)
        if (int r = func(data, pointHandle(i)))
            return r;
    return 0;
}

int scanPolys(LWMeshInfoID id, LWPolScanFunc *func, void *data) {
    const int n = numPolygons(id);
    for (int i = 0; i < n; ++i)
        if (int r = func(data, polygonHandle(i)))
            return r;
    return 0;
}

void pntBasePos(LWMeshInfoID id, LWPntID point, LWFVector pos) {
    if (const FrozenMesh *view = recordOf(id).view.get()) {
        // The view was made from these very arrays (FrozenMesh::describes).
        const int index = pointIndex(point);
        if (index < 0 || static_cast<size_t>(index) >= view->pointCount)
            storePosition({0, 0, 0}, pos);
        else
            storePosition(view->basePositions[static_cast<size_t>(index)], pos);
        return;
    }
    const Mesh &mesh = meshOf(id);
    if (!validPoint(mesh, point)) {
        storePosition({0, 0, 0}, pos);
        return;
    }
    storePosition(mesh.basePositions[static_cast<size_t>(pointIndex(point))], pos);
}

void pntOtherPos(LWMeshInfoID id, LWPntID point, LWFVector pos) {
    const MeshInfoRecord &record = recordOf(id);
    if (const FrozenMesh *view = record.view.get()) {
        const int index = pointIndex(point);
        if (index < 0 || static_cast<size_t>(index) >= view->worldPositions.size())
            storePosition({0, 0, 0}, pos);
        else
            storePosition(view->worldPositions[static_cast<size_t>(index)], pos);
        return;
    }
    const Mesh &mesh = *record.mesh;
    if (!validPoint(mesh, point)) {
        storePosition({0, 0, 0}, pos);
        return;
    }
    const int index = pointIndex(point);
    // A deformed pose shorter than the rest pose is treated as absent.
    const bool deformed = record.frozen && mesh.otherPositions.size() == mesh.basePositions.size();
    const Vec3f &local = deformed ? mesh.otherPositions[static_cast<size_t>(index)]
                                  : mesh.basePositions[static_cast<size_t>(index)];
    if (!record.placed) {
        storePosition(local, pos);
        return;
    }
    storePosition(placedPosition(local, record.objectToWorld, record.position), pos);
}

void *pntVLookup(LWMeshInfoID id, LWID type, const char *name) {
    if (!name)
        return nullptr;
    for (const VertexMap &map : meshOf(id).vertexMaps)
        if (map.type == type && map.name == name)
            return const_cast<VertexMap *>(&map);
    return nullptr;
}

// Only a map of this mesh can be selected; anything else clears the choice.
int pntVSelect(LWMeshInfoID id, void *vmap) {
    MeshInfoRecord &record = recordOf(id);
    record.selected = nullptr;
    for (const VertexMap &map : record.mesh->vertexMaps)
        if (&map == vmap) {
            record.selected = &map;
            return map.dimension;
        }
    return 0;
}

int pntVGet(LWMeshInfoID id, LWPntID point, float *values) {
    const VertexMap *map = recordOf(id).selected;
    if (!map)
        return 0;
    const auto found = map->values.find(pointIndex(point));
    if (found == map->values.end())
        return 0;
    if (values) {
        const size_t n =
            std::min(found->second.size(), static_cast<size_t>(std::max(map->dimension, 0)));
        std::copy_n(found->second.begin(), n, values);
    }
    return 1;
}

LWID polType(LWMeshInfoID id, LWPolID polygon) {
    return polygonOf(id, polygon) ? LWPOLTYPE_FACE : 0;
}

int polSize(LWMeshInfoID id, LWPolID polygon) {
    if (const FrozenMesh *view = recordOf(id).view.get()) {
        const int index = polygonIndex(polygon);
        if (index < 0 || static_cast<size_t>(index) >= view->polygonCount)
            return 0;
        return static_cast<int>(view->starts[static_cast<size_t>(index) + 1] -
                                view->starts[static_cast<size_t>(index)]);
    }
    const Polygon *p = polygonOf(id, polygon);
    return p ? static_cast<int>(p->vertices.size()) : 0;
}

LWPntID polVertex(LWMeshInfoID id, LWPolID polygon, int index) {
    if (const FrozenMesh *view = recordOf(id).view.get()) {
        const int at = polygonIndex(polygon);
        if (at < 0 || static_cast<size_t>(at) >= view->polygonCount || index < 0)
            return nullptr;
        const std::uint32_t start = view->starts[static_cast<size_t>(at)];
        if (static_cast<std::uint32_t>(index) >= view->starts[static_cast<size_t>(at) + 1] - start)
            return nullptr;
        return pointHandle(view->vertices[start + static_cast<std::uint32_t>(index)]);
    }
    const Polygon *p = polygonOf(id, polygon);
    if (!p || index < 0 || static_cast<size_t>(index) >= p->vertices.size())
        return nullptr;
    return pointHandle(p->vertices[static_cast<size_t>(index)]);
}

const char *polTag(LWMeshInfoID id, LWPolID polygon, LWID tagType) {
    const Polygon *p = polygonOf(id, polygon);
    if (!p || tagType != LWPOLTAG_SURF)
        return nullptr;
    return p->surface.c_str();
}

// The polygon's own UVs where the selected map is a UV map and the polygon
// carries them (seams), else the point's value in the map.
int pntVPGet(LWMeshInfoID id, LWPntID point, LWPolID polygon, float *values) {
    const VertexMap *map = recordOf(id).selected;
    const Polygon *p = polygonOf(id, polygon);
    if (map && map->type == LWVMAP_TXUV && p && p->uvs.size() == p->vertices.size()) {
        const int index = pointIndex(point);
        for (size_t i = 0; i < p->vertices.size(); ++i)
            if (p->vertices[i] == index) {
                if (values) {
                    values[0] = p->uvs[i][0];
                    values[1] = p->uvs[i][1];
                }
                return 1;
            }
    }
    return pntVGet(id, point, values);
}

MeshInfoRecord *newRecord(const Mesh &mesh, bool frozen,
                          const std::shared_ptr<const FrozenMesh> *view = nullptr) {
    MeshInfoRecord *record = takeRecord(view).release();
    record->mesh = &mesh;
    record->frozen = frozen;
    LWMeshInfo &info = record->info;
    info.priv = record;
    info.destroy = destroy;
    info.numPoints = numPoints;
    info.numPolygons = numPolygons;
    info.scanPoints = scanPoints;
    info.scanPolys = scanPolys;
    info.pntBasePos = pntBasePos;
    info.pntOtherPos = pntOtherPos;
    info.pntVLookup = pntVLookup;
    info.pntVSelect = pntVSelect;
    info.pntVGet = pntVGet;
    info.polType = polType;
    info.polSize = polSize;
    info.polVertex = polVertex;
    info.polTag = polTag;
    info.pntVPGet = pntVPGet;
    return record;
}

} // namespace

LWMeshInfoID createMeshInfo(const Mesh &mesh, bool frozen, const Motion *placement, double time) {
    MeshInfoRecord *record = newRecord(mesh, frozen);
    if (frozen && placement) {
        record->placed = true;
        record->objectToWorld = placement->objectToWorld();
        record->position = placement->positionAt(time);
    }
    return &record->info;
}

LWMeshInfoID createFrozenMeshInfo(const Mesh &mesh, const std::shared_ptr<const FrozenMesh> &view) {
    MeshInfoRecord *record = newRecord(mesh, true, &view);
    record->placed = true;
    return &record->info;
}

} // namespace hostsim
