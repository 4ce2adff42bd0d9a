// Point and polygon handles are indices counted from 1 (scene.h); every read
// checks them, so a stale or foreign handle yields zeros, null or 0 instead
// of a read outside the mesh.
#include "hostsim/services/mesh_info.h"

#include "hostsim/services/frozen_mesh.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace hostsim {

namespace {

// What a frozen mesh info's reads need, right behind the table that they are
// called through: a read finds it at a fixed distance from the handle it is
// given, in the record's own cache lines, instead of going through priv to
// the record and from there to the frozen mesh. Set from the frozen mesh
// when the record is handed out; empty for a record that reads the mesh.
struct RecordHead {
    LWMeshInfo info;
    const FrozenMesh::Span *spans;
    const std::int32_t *vertices;
    const FrozenMesh::Poses *poses;
    std::size_t polygonCount, pointCount;
};
// The handle is the table's address, which is the head's (its first member).
static_assert(std::is_standard_layout<RecordHead>::value, "the head is reached from the table");
static_assert(offsetof(RecordHead, info) == 0, "the table leads the head");

// The fields that every request sets or checks come first; the placement,
// which only a mesh info over the mesh itself reads, comes last.
struct MeshInfoRecord {
    RecordHead head{};
    // Set when the render's frozen mesh still describes the mesh: the
    // polygons' vertices and the placed deformed pose are read from it.
    std::shared_ptr<const FrozenMesh> view;
    const Mesh *mesh = nullptr;
    const VertexMap *selected = nullptr;
    bool frozen = false;
    bool placed = false; // deformed positions go through objectToWorld and position
    Mat3 objectToWorld = identityMat3();
    Vec3 position{0, 0, 0};
};

MeshInfoRecord &recordOf(LWMeshInfoID id) {
    return *static_cast<MeshInfoRecord *>(id->priv);
}
const Mesh &meshOf(LWMeshInfoID id) {
    return *recordOf(id).mesh;
}
const RecordHead &headOf(LWMeshInfoID id) {
    return *reinterpret_cast<const RecordHead *>(id);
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

// A record for a new request, holding `view` when it is given (a spare that
// read the same frozen mesh is preferred, and its hold is kept as it is) and
// no frozen mesh otherwise. Its table and fields are set by newRecord.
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
    if (view && record->view != *view)
        record->view = *view; // another mesh, or a new record: the one copy of a request
    else if (!view)
        record->view.reset();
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

// An index below the count; a negative one (a null or foreign handle) turns
// into a huge unsigned value and fails the same test.
inline bool below(int index, std::size_t count) {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(index)) < count;
}

// ---- Reads of a mesh info over the mesh itself ----------------------------

void pntBasePos(LWMeshInfoID id, LWPntID point, LWFVector pos) {
    const Mesh &mesh = meshOf(id);
    if (!validPoint(mesh, point)) {
        storePosition({0, 0, 0}, pos);
        return;
    }
    storePosition(mesh.basePositions[static_cast<size_t>(pointIndex(point))], pos);
}

void pntOtherPos(LWMeshInfoID id, LWPntID point, LWFVector pos) {
    const MeshInfoRecord &record = recordOf(id);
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

int polSize(LWMeshInfoID id, LWPolID polygon) {
    const Polygon *p = polygonOf(id, polygon);
    return p ? static_cast<int>(p->vertices.size()) : 0;
}

LWPntID polVertex(LWMeshInfoID id, LWPolID polygon, int index) {
    const Polygon *p = polygonOf(id, polygon);
    if (!p || index < 0 || static_cast<size_t>(index) >= p->vertices.size())
        return nullptr;
    return pointHandle(p->vertices[static_cast<size_t>(index)]);
}

// ---- Reads of a frozen mesh info ----------------------------------------
//
// The calls that a render's shaders make for every shaded spot. They answer
// exactly as the reads above would over the same mesh (the frozen mesh was
// made from these very arrays: FrozenMesh::describes), from the flat copies
// that the head points to. A normal-mapped spot makes them about 190 times
// under the shaders' lock, so they sit together in the hot text section,
// each at the start of a cache line: how fast they run then does not hang
// on where unrelated code happens to push them (a 10 % swing otherwise).

[[gnu::hot, gnu::aligned(64)]] void frozenBasePos(LWMeshInfoID id, LWPntID point, LWFVector pos) {
    const RecordHead &head = headOf(id);
    const int index = pointIndex(point);
    storePosition(below(index, head.pointCount) ? head.poses[index].base : Vec3f{0, 0, 0}, pos);
}

[[gnu::hot, gnu::aligned(64)]] void frozenOtherPos(LWMeshInfoID id, LWPntID point, LWFVector pos) {
    const RecordHead &head = headOf(id);
    const int index = pointIndex(point);
    storePosition(below(index, head.pointCount) ? head.poses[index].world : Vec3f{0, 0, 0}, pos);
}

[[gnu::hot, gnu::aligned(64)]] int frozenPolSize(LWMeshInfoID id, LWPolID polygon) {
    const RecordHead &head = headOf(id);
    const int at = polygonIndex(polygon);
    return below(at, head.polygonCount) ? static_cast<int>(head.spans[at].size) : 0;
}

[[gnu::hot, gnu::aligned(64)]] LWPntID frozenPolVertex(LWMeshInfoID id, LWPolID polygon,
                                                       int index) {
    const RecordHead &head = headOf(id);
    const int at = polygonIndex(polygon);
    if (!below(at, head.polygonCount))
        return nullptr;
    const FrozenMesh::Span span = head.spans[at];
    if (!below(index, span.size))
        return nullptr;
    return pointHandle(head.vertices[span.start + static_cast<std::uint32_t>(index)]);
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

// The table of a mesh info over the mesh itself, and the one of a frozen
// mesh info, whose per-spot reads go to the frozen mesh.
constexpr LWMeshInfo kMeshTable = {
    nullptr,    destroy,    numPoints, numPolygons, scanPoints, scanPolys, pntBasePos, pntOtherPos,
    pntVLookup, pntVSelect, pntVGet,   polType,     polSize,    polVertex, polTag,     pntVPGet};
constexpr LWMeshInfo kFrozenTable = {nullptr,       destroy,         numPoints,     numPolygons,
                                     scanPoints,    scanPolys,       frozenBasePos, frozenOtherPos,
                                     pntVLookup,    pntVSelect,      pntVGet,       polType,
                                     frozenPolSize, frozenPolVertex, polTag,        pntVPGet};

// A record for a new request, with every field that its reads use set
// afresh: nothing of the request that last used it shows through. (A frozen
// one reads no placement: its deformed pose is placed already.)
MeshInfoRecord *newRecord(const Mesh &mesh, bool frozen,
                          const std::shared_ptr<const FrozenMesh> *view = nullptr) {
    MeshInfoRecord *record = takeRecord(view).release();
    record->mesh = &mesh;
    record->frozen = frozen;
    record->placed = false;
    record->selected = nullptr;
    RecordHead &head = record->head;
    if (const FrozenMesh *v = record->view.get()) {
        head.info = kFrozenTable;
        head.spans = v->spans.data();
        head.vertices = v->vertices.data();
        head.poses = v->poses.data();
        head.polygonCount = v->polygonCount;
        head.pointCount = v->poses.size();
    } else {
        record->objectToWorld = identityMat3();
        record->position = {0, 0, 0};
        head = RecordHead{};
        head.info = kMeshTable;
    }
    head.info.priv = record;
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
    return &record->head.info;
}

LWMeshInfoID createFrozenMeshInfo(const Mesh &mesh, const std::shared_ptr<const FrozenMesh> &view) {
    MeshInfoRecord *record = newRecord(mesh, true, &view);
    record->placed = true;
    return &record->head.info;
}

} // namespace hostsim
