/*
 * Turns the scene's objects into world-space triangle meshes at one time and answers ray queries
 * against them through Embree. An update drops the previous geometry and rebuilds it, so
 * references into the mesh list last only until the next update to a different time. Each object
 * that yields triangles gets one mesh record and one Embree geometry under the same index, and its
 * fan triangles are stored in Embree's primitive order. A hit's two ids therefore lead straight
 * back to the object, polygon and spot builder. Rays asked for before the first update simply meet
 * nothing.
 */
#include "hostsim/render/ray_scene.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "hostsim/base/tsan_build.h"

#ifdef HOSTSIM_TSAN
#include <oneapi/tbb/task_arena.h>
#endif

#include "hostsim/base/parallel.h"
#include "hostsim/base/thread_limit.h"
#include "hostsim/scene/vec_math.h"

namespace hostsim {

Vec3 polygonNormal(const std::vector<Vec3> &positions, const std::vector<int> &vertices) {
    // The indices are used unchecked, so the caller must have validated them; build() does so
    // before it computes any normal.
    return newellNormal(vertices.size(),
                        [&](size_t i) { return positions[static_cast<size_t>(vertices[i])]; });
}

namespace {

// The device's configuration: as many build threads as the process may use.
std::string deviceConfig() {
    const int limit = threadLimit();
    // A limit of 8 gives "threads=8". Without a positive limit the string is empty, and the
    // constructor then passes null so that Embree uses its defaults.
    return limit > 0 ? "threads=" + std::to_string(limit) : std::string();
}

// Builds the scene's hierarchy. Under the thread sanitizer it is built on
// the calling thread alone, in an arena of its own: Embree's builder runs on
// the uninstrumented TBB, and its workers read the device's state without
// any hand-off the sanitizer could see. (A device of one thread would limit
// every TBB loop in the process to one thread, the tile loop included.)
void commit(RTCScene scene) {
#ifdef HOSTSIM_TSAN
    tbb::task_arena alone(1);
    alone.execute([&] { rtcCommitScene(scene); });
#else
    rtcCommitScene(scene);
#endif
}

} // namespace

RayScene::RayScene(Scene &scene, const Object *only) : scene_(scene), only_(only) {
    const std::string config = deviceConfig();
    device_ = rtcNewDevice(config.empty() ? nullptr : config.c_str());
    if (!device_)
        throw std::runtime_error("the ray tracing device could not be created");
}

RayScene::~RayScene() {
    release();
    rtcReleaseDevice(device_);
}

void RayScene::release() {
    if (rtcScene_)
        rtcReleaseScene(rtcScene_);
    rtcScene_ = nullptr;
    meshes_.clear();
    built_ = false;
}

void RayScene::update(double time) {
    if (built_ && time == time_)
        return;
    // This also clears built_, so if build() throws, the next call starts over even for the same
    // time.
    release();
    // Must be set before build(), which reads time_ for the object positions and the spot
    // builders.
    time_ = time;
    build();
    built_ = true;
}

void RayScene::build() {
    rtcScene_ = rtcNewScene(device_);
    // Watertight: without it a ray that meets the mesh exactly on an edge or
    // a corner that triangles share can slip between them and show the
    // background (or what lies behind) as a single pixel.
    rtcSetSceneFlags(rtcScene_, RTC_SCENE_FLAG_ROBUST);
    for (auto &objectPtr : scene_.objects) {
        Object &object = *objectPtr;
        if (object.layers.empty() || (only_ && &object != only_))
            continue;
        const Mesh &mesh = object.mesh();
        WorldMesh wm;
        wm.object = &object;
        wm.worldFromObject = object.motion.objectToWorld();
        wm.objectFromWorld = object.motion.worldToObject();
        wm.position = object.motion.positionAt(time_);
        const size_t nPoints = mesh.basePositions.size();
        wm.worldPositions.resize(nPoints);
        for (size_t i = 0; i < nPoints; ++i) {
            const Vec3 local = widen(mesh.otherPosition(static_cast<int>(i)));
            // Rotation and scale come from the matrix and the translation is added afterwards,
            // since a Mat3 cannot carry it.
            const Vec3 w = mul(wm.worldFromObject, local);
            wm.worldPositions[i] = {w[0] + wm.position[0], w[1] + wm.position[1],
                                    w[2] + wm.position[2]};
        }

        wm.surfaces.resize(mesh.polygons.size(), nullptr);
        wm.builderOf.resize(mesh.polygons.size(), 0);
        wm.faceNormals.resize(mesh.polygons.size());
        wm.firstTriangle.assign(mesh.polygons.size(), -1);
        for (size_t p = 0; p < mesh.polygons.size(); ++p) {
            const Polygon &poly = mesh.polygons[p];
            // The normals and the index buffer below use these indices without a check, so a bad
            // one has to stop the build here.
            for (int v : poly.vertices)
                if (v < 0 || static_cast<size_t>(v) >= nPoints)
                    throw std::runtime_error("object \"" + object.name +
                                             "\" has a polygon with a point out of range");
            Surface *surface = scene_.surfaceByName(poly.surface, object.name);
            wm.surfaces[p] = surface;
            // Polygons that share a surface share a builder. A null surface is matched like any
            // other, so polygons without one get a common builder too and builderOf is valid for
            // every polygon.
            size_t b = 0;
            while (b < wm.builders.size() && wm.builderSurfaces[b] != surface)
                ++b;
            if (b == wm.builders.size()) {
                wm.builders.push_back(std::make_unique<SpotBuilder>(object, surface, time_));
                wm.builderSurfaces.push_back(surface);
            }
            wm.builderOf[p] = static_cast<int>(b);
            if (poly.vertices.size() < 3)
                continue; // points and lines are not rendered
            wm.firstTriangle[p] = static_cast<int>(wm.triangles.size());
            // A polygon of five corners gives k = 1, 2, 3, hence the triangles (0,1,2), (0,2,3)
            // and (0,3,4), stored one after another from firstTriangle on.
            for (size_t k = 1; k + 1 < poly.vertices.size(); ++k)
                wm.triangles.push_back({static_cast<int>(p), static_cast<int>(k)});
        }
        // Each polygon writes only its own element of an already sized vector, so the chunks need
        // no lock.
        parallelChunks(mesh.polygons.size(), 1024, 0, [&](size_t p0, size_t p1) {
            for (size_t p = p0; p != p1; ++p)
                wm.faceNormals[p] = polygonNormal(wm.worldPositions, mesh.polygons[p].vertices);
        });
        // Such an object leaves no record in meshes_, which is why meshOf() answers -1 for it.
        if (wm.triangles.empty())
            continue;

        RTCGeometry geom = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Embree allocates and owns this buffer. It holds single precision copies, while
        // worldPositions stays as computed for shading.
        auto *vb = static_cast<float *>(rtcSetNewGeometryBuffer(
            geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), nPoints));
        for (size_t i = 0; i < nPoints; ++i)
            for (int c = 0; c < 3; ++c)
                vb[3 * i + static_cast<size_t>(c)] = static_cast<float>(wm.worldPositions[i][c]);
        auto *ib = static_cast<unsigned *>(
            rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                    3 * sizeof(unsigned), wm.triangles.size()));
        for (size_t t = 0; t < wm.triangles.size(); ++t) {
            const FanTriangle &ft = wm.triangles[t];
            const auto &verts = mesh.polygons[static_cast<size_t>(ft.polygon)].vertices;
            // The corner order fixes what a hit's u and v mean: u weighs corner1 and v the corner
            // after it.
            ib[3 * t] = static_cast<unsigned>(verts[0]);
            ib[3 * t + 1] = static_cast<unsigned>(verts[static_cast<size_t>(ft.corner1)]);
            ib[3 * t + 2] = static_cast<unsigned>(verts[static_cast<size_t>(ft.corner1) + 1]);
        }
        rtcCommitGeometry(geom);
        // The geometry's id is the index of its WorldMesh.
        rtcAttachGeometryByID(rtcScene_, geom, static_cast<unsigned>(meshes_.size()));
        // The scene holds its own reference once the geometry is attached, so this gives up only
        // the local one.
        rtcReleaseGeometry(geom);
        meshes_.push_back(std::move(wm));
    }
    // Embree needs the commit before it can trace rays, and it is done even when no object added
    // geometry.
    commit(rtcScene_);
}

int RayScene::meshOf(const Object *object) const {
    for (size_t i = 0; i < meshes_.size(); ++i)
        if (meshes_[i].object == object)
            return static_cast<int>(i);
    return -1;
}

const CornerNormals &RayScene::keepCornerNormals(int mesh, int threads) {
    WorldMesh &wm = meshes_.at(static_cast<size_t>(mesh));
    // Only the first call for a mesh computes anything; later calls return the same normals and
    // ignore the thread count.
    if (!wm.cornerNormals) {
        wm.cornerNormals =
            std::make_unique<CornerNormals>(wm.object->mesh(), wm.builders, wm.builderOf, threads);
        // The builders keep a plain pointer to normals that the same WorldMesh owns, so both go
        // together when release() clears the meshes.
        for (const auto &builder : wm.builders)
            builder->useCornerNormals(wm.cornerNormals.get());
    }
    return *wm.cornerNormals;
}

std::optional<RayHit> RayScene::intersect(const Vec3 &origin, const Vec3 &direction, double tNear,
                                          double tFar) const {
    if (!rtcScene_)
        return std::nullopt;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh{};
    rh.ray.org_x = static_cast<float>(origin[0]);
    rh.ray.org_y = static_cast<float>(origin[1]);
    rh.ray.org_z = static_cast<float>(origin[2]);
    rh.ray.dir_x = static_cast<float>(direction[0]);
    rh.ray.dir_y = static_cast<float>(direction[1]);
    rh.ray.dir_z = static_cast<float>(direction[2]);
    rh.ray.tnear = static_cast<float>(tNear);
    // Any tFar that is not finite, NaN included, becomes an unbounded ray.
    rh.ray.tfar =
        std::isfinite(tFar) ? static_cast<float>(tFar) : std::numeric_limits<float>::infinity();
    rh.ray.mask = 0xFFFFFFFFu;
    // Embree leaves this field alone on a miss, so the invalid id set here is what the test after
    // the call recognises.
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(rtcScene_, &context, &rh);
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID)
        return std::nullopt;
    RayHit hit;
    hit.mesh = static_cast<int>(rh.hit.geomID);
    hit.triangle = static_cast<int>(rh.hit.primID);
    // Embree shortens tfar to the nearest hit. The value counts in lengths of the direction: with
    // a direction of length 2, a surface 10 units away gives t = 5.
    hit.t = rh.ray.tfar;
    hit.u = rh.hit.u;
    hit.v = rh.hit.v;
    return hit;
}

bool RayScene::occluded(const Vec3 &origin, const Vec3 &direction, double tNear,
                        double tFar) const {
    if (!rtcScene_)
        return false;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRay ray{};
    ray.org_x = static_cast<float>(origin[0]);
    ray.org_y = static_cast<float>(origin[1]);
    ray.org_z = static_cast<float>(origin[2]);
    ray.dir_x = static_cast<float>(direction[0]);
    ray.dir_y = static_cast<float>(direction[1]);
    ray.dir_z = static_cast<float>(direction[2]);
    ray.tnear = static_cast<float>(tNear);
    ray.tfar =
        std::isfinite(tFar) ? static_cast<float>(tFar) : std::numeric_limits<float>::infinity();
    ray.mask = 0xFFFFFFFFu;
    // Any hit within the range ends this query, so it can be cheaper than intersect() but tells
    // nothing about which surface blocks.
    rtcOccluded1(rtcScene_, &context, &ray);
    // Embree marks a blocked ray by setting tfar to minus infinity.
    return ray.tfar < 0.0f;
}

} // namespace hostsim
