// The renderer's Embree scene: world placement, the deformed pose, the map
// from fan triangles back to polygons, occlusion and rebuilding at a new time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "hostsim/render/camera.h"
#include "hostsim/render/ray_scene.h"
#include "hostsim/scene/mesh_builders.h"
#include "hostsim/scene/vec_math.h"

using namespace hostsim;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A unit quad in z = 0 facing +z and a pentagon beside it, as one mesh.
Mesh quadAndPentagon() {
    Mesh m;
    m.basePositions = {{0, 0, 0}, {1, 0, 0},    {1, 1, 0},    {0, 1, 0},   {3, 0, 0},
                       {4, 0, 0}, {4.5f, 1, 0}, {3.5f, 2, 0}, {2.5f, 1, 0}};
    m.polygons.push_back({{0, 1, 2, 3}, "Default", {}});
    m.polygons.push_back({{4, 5, 6, 7, 8}, "Default", {}});
    return m;
}

} // namespace

TEST(RenderRayScene, HitsFindTheirPolygonInWorldPlacement) {
    Scene scene;
    Object &object = scene.addObject("Shapes");
    object.mesh() = quadAndPentagon();
    object.motion.position = {10, 0, 5};
    scene.addSurface("Default", "Shapes");
    RayScene rays(scene);
    rays.update(0.0);
    ASSERT_EQ(rays.meshes().size(), 1u);
    const WorldMesh &wm = rays.meshes()[0];
    EXPECT_EQ(wm.triangles.size(), 2u + 3u); // fans of a quad and a pentagon
    EXPECT_EQ(wm.firstTriangle[1], 2);

    struct Case {
        Vec3 origin;
        int polygon; // -1: a miss
        double t;
    };
    const Case cases[] = {
        {{10.25, 0.75, -3}, 0, 8.0}, // the quad's second fan triangle
        {{13.5, 1.5, -2}, 1, 7.0},   // inside the pentagon, its later fan triangles
        {{12, 0.5, -2}, -1, 0.0},    // between the two
        {{0.5, 0.5, -2}, -1, 0.0},   // where the quad would be without the placement
    };
    for (const Case &c : cases) {
        const auto hit = rays.intersect(c.origin, {0, 0, 1}, 0.0, kInf);
        ASSERT_EQ(hit.has_value(), c.polygon >= 0) << c.origin[0] << "," << c.origin[1];
        if (!hit)
            continue;
        EXPECT_EQ(wm.triangles[static_cast<size_t>(hit->triangle)].polygon, c.polygon);
        EXPECT_NEAR(hit->t, c.t, 1e-5);
        EXPECT_FALSE(rays.occluded(c.origin, {0, 0, 1}, 0.0, c.t * 0.5)); // stops short
        EXPECT_TRUE(rays.occluded(c.origin, {0, 0, 1}, 0.0, kInf));
    }
}

TEST(RenderRayScene, RendersTheDeformedPoseAndRebuildsForANewTime) {
    Scene scene;
    Object &object = scene.addObject("Quad");
    object.mesh() = quadAndPentagon();
    object.mesh().polygons.pop_back();
    object.mesh().otherPositions = {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}, {0, 0, 0},
                                    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    object.motion.velocity = {0, 0, 1}; // one unit further away every second
    RayScene rays(scene);
    rays.update(0.0);
    auto hit = rays.intersect({0.5, 0.5, -1}, {0, 0, 1}, 0.0, kInf);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->t, 3.0, 1e-5); // the deformed pose sits at z = 2
    rays.update(2.0);
    hit = rays.intersect({0.5, 0.5, -1}, {0, 0, 1}, 0.0, kInf);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->t, 5.0, 1e-5);
}

TEST(RenderRayScene, RejectsPolygonsThatNameMissingPoints) {
    Scene scene;
    Object &object = scene.addObject("Broken");
    object.mesh().basePositions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    object.mesh().polygons.push_back({{0, 1, 7}, "Default", {}});
    RayScene rays(scene);
    EXPECT_THROW(rays.update(0.0), std::runtime_error);
}

// Rays that meet the mesh exactly on an edge or a corner that triangles
// share must hit one of them: a ray scene with gaps along its edges shows
// single background (or back wall) pixels wherever a camera ray happens to
// run through one. From inside an open tube, rays go to every point, every
// edge midpoint and points along every edge, from a spot on the axis and
// from spots beside it, as a camera looking into the tube casts them.
TEST(RenderRayScene, RaysThroughSharedEdgesAndCornersAlwaysHit) {
    Scene scene;
    Object &tube = scene.addObject("Tube");
    tube.mesh() = makeCylinder(48, 6, 1.0, 4.0, false);
    scene.addSurface(kBuilderSurface, "Tube");
    RayScene rays(scene);
    rays.update(0.0);
    const Mesh &mesh = tube.mesh();

    std::vector<Vec3> targets;
    const auto point = [&](int i) { return widen(mesh.basePositions[static_cast<size_t>(i)]); };
    const auto along = [&](const Vec3 &a, const Vec3 &b) {
        for (double f : {0.0, 0.125, 0.5, 0.8125}) {
            const Vec3 p{a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]),
                         a[2] + f * (b[2] - a[2])};
            if (std::fabs(p[1]) < 1.99) // the open rims have a triangle on one side only
                targets.push_back(p);
        }
    };
    for (const Polygon &poly : mesh.polygons) {
        const size_t k = poly.vertices.size();
        for (size_t i = 0; i < k; ++i)
            along(point(poly.vertices[i]), point(poly.vertices[(i + 1) % k]));
        // The fan diagonals, which the polygon's own triangles share.
        for (size_t i = 2; i + 1 < k; ++i)
            along(point(poly.vertices[0]), point(poly.vertices[i]));
    }
    // The tube's axis is y (makeCylinder); the rims at y = +-2 are open.
    const Vec3 eyes[] = {{0, 0, 0}, {0, 5, 0}, {0.25, -6, 0.125}, {0.5, 1.5, -0.375}};
    long rayCount = 0, misses = 0;
    for (const Vec3 &eye : eyes)
        for (const Vec3 &target : targets) {
            Vec3 dir = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
            const double len = std::sqrt(dot(dir, dir));
            dir = {dir[0] / len, dir[1] / len, dir[2] / len};
            ++rayCount;
            misses += !rays.intersect(eye, dir, 0.0, kInf);
        }
    EXPECT_EQ(misses, 0) << "of " << rayCount << " rays through shared edges and corners";
}
