// The mesh as one render sees it: polygons' vertex lists in one flat array
// and the deformed pose already placed in the world, made once per object
// and time when a render starts or moves to a new time, instead of once per
// point read. Mesh infos handed out during the render read it while it still
// describes the object's mesh, motion and the scene's time; otherwise they
// read the mesh itself.
//
// Like every cache the shaders keep over a render, it assumes that the mesh
// is not edited in place between the host's initShaders or newTimeShaders
// and the evaluations; reassigning the mesh's arrays, moving the object or
// changing the time is noticed.
#ifndef HOSTSIM_SERVICES_FROZEN_MESH_H
#define HOSTSIM_SERVICES_FROZEN_MESH_H

#include <cstdint>
#include <memory>
#include <vector>

#include "hostsim/scene/scene.h"

namespace hostsim {

struct FrozenMesh {
    // What it was made from, to tell whether it still applies.
    const Mesh *mesh = nullptr;
    const Vec3f *basePositions = nullptr;
    const Vec3f *otherPositions = nullptr;
    const Polygon *polygons = nullptr;
    std::size_t pointCount = 0, otherCount = 0, polygonCount = 0;
    Motion motion;
    double time = 0.0;

    // Polygon i's vertices are vertices[spans[i].start ..] (spans[i].size of
    // them): a polygon's size and the place of its vertices in one word.
    struct Span {
        std::uint32_t start, size;
    };
    std::vector<Span> spans;
    std::vector<std::int32_t> vertices;
    // Every point's pntBasePos and pntOtherPos, as a frozen mesh info
    // answers them, side by side: a shaded spot's two smoothed-normal
    // requests read the same points in the two poses one after the other,
    // and the second finds them in the cache lines that the first loaded.
    struct Poses {
        Vec3f base, world;
    };
    std::vector<Poses> poses;

    bool describes(const Mesh &m, const Motion &placement, double at) const;
};

// The frozen pose of one point: the deformed position (the rest position when
// the mesh has no full deformed pose), placed by `objectToWorld` and
// `position`. Both the per-read path and the frozen mesh use it, so their
// answers agree to the bit.
Vec3f placedPosition(const Vec3f &local, const Mat3 &objectToWorld, const Vec3 &position);

std::shared_ptr<const FrozenMesh> freezeMesh(const Mesh &mesh, const Motion &placement,
                                             double time);

// Makes every object's frozen mesh for the scene's time (renders call it
// before the first evaluation of a time), or drops them all.
void freezeSceneMeshes(Scene &scene);
void thawSceneMeshes(Scene &scene);

} // namespace hostsim

#endif
