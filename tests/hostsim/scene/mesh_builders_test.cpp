// The meshes made in code: sizes, closed shapes that face outwards with
// every edge shared the right way round, UVs on every polygon.
#include "hostsim/scene/mesh_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

#include "host/meshinfo.h"

using namespace hostsim;

namespace {

// Widens the point to double for the sums below. The index is not checked here;
// ShapesAreWellFormed asserts its range before it calls the helpers that use this.
Vec3 pos(const Mesh &m, int i) {
    const Vec3f &p = m.basePositions[static_cast<size_t>(i)];
    return {p[0], p[1], p[2]};
}

// (p1 - p0) x (pLast - p0), the front normal that the shader computes.
Vec3 frontNormal(const Mesh &m, const Polygon &p) {
    // Only the first, second and last vertices count, so a polygon needs at least three. The
    // result is not normalised: its length grows with the polygon, and the tests use only its
    // direction.
    const Vec3 p0 = pos(m, p.vertices.front()), p1 = pos(m, p.vertices[1]),
               pL = pos(m, p.vertices.back());
    const Vec3 a{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const Vec3 b{pL[0] - p0[0], pL[1] - p0[1], pL[2] - p0[2]};
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The mean of the vertices, used as the point of the polygon from which facing is judged.
Vec3 centroid(const Mesh &m, const Polygon &p) {
    Vec3 c{0, 0, 0};
    for (int v : p.vertices)
        for (int k = 0; k < 3; ++k)
            c[k] += pos(m, v)[k] / static_cast<double>(p.vertices.size());
    return c;
}

// One row of the table: how to build a mesh and what it must look like. The mesh is built when the
// test calls make, not when the table is filled.
struct Shape {
    const char *name;
    std::function<Mesh()> make;
    // Expected counts, written as sums in the table. Sphere 8x5 has 2 poles and 4 rings of 8, so
    // 34 points; cylinder 6x3 has 4 rings of 6 points, and 18 sides plus 2 caps make 20 polygons.
    size_t points, polygons;
    bool closed;
    // The point that every polygon faces away from: a centre for closed shapes.
    std::function<Vec3(const Vec3 &)> inside;
};

const std::vector<Shape> &shapes() {
    static const std::vector<Shape> all = {
        {"grid 3x2", [] { return makeGrid(3, 2, 0.5); }, 12, 6, false,
         [](const Vec3 &c) {
             // A point straight below the centroid makes the facing test depend on the normal's z
             // alone: the grid must face +z.
             return Vec3{c[0], c[1], -1};
         }},
        {"box",
         [] {
             return makeBox({1, 2, 3});
         },
         8, 6, true,
         [](const Vec3 &) {
             return Vec3{0, 0, 0};
         }},
        {"bent strip", [] { return makeBentStrip(6, 1.0); }, 14, 6, false,
         [](const Vec3 &c) {
             // As for the grid, only z counts, so the strip's polygons may tilt as long as their
             // normals keep a positive z.
             return Vec3{c[0], c[1], -1};
         }},
        {"sphere 8x5", [] { return makeUVSphere(8, 5, 2.0); }, 2 + 8 * 4, 8 * 5, true,
         [](const Vec3 &) {
             return Vec3{0, 0, 0};
         }},
        {"cylinder 6x3", [] { return makeCylinder(6, 3, 1.0, 2.0); }, 6 * 4, 6 * 3 + 2, true,
         [](const Vec3 &c) {
             // Sides are judged from the axis at their own height. A cap's centroid is itself on
             // the axis, which would give a zero vector and fail the test, so caps (y = 1 or -1)
             // are judged from the origin. Side centroids lie at -2/3, 0 and 2/3, well below the
             // 0.999 limit.
             return Vec3{0, std::abs(c[1]) > 0.999 ? 0 : c[1], 0};
         }},
        {"open cylinder", [] { return makeCylinder(5, 1, 1.0, 2.0, false); }, 10, 5, false,
         [](const Vec3 &c) {
             // There are no caps here, so the axis point never meets a centroid.
             return Vec3{0, c[1], 0};
         }},
    };
    return all;
}

} // namespace

TEST(MeshBuilders, ShapesAreWellFormed) {
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const Mesh mesh = shape.make();
        EXPECT_EQ(mesh.basePositions.size(), shape.points);
        ASSERT_EQ(mesh.polygons.size(), shape.polygons);

        // Counts each edge under its (from, to) pair, so the two directions of one edge are
        // separate entries.
        std::map<std::pair<int, int>, int> directedEdges;
        for (const Polygon &p : mesh.polygons) {
            // An assert, since frontNormal below reads the second vertex and the later checks need
            // real indices.
            ASSERT_GE(p.vertices.size(), 3u);
            for (int v : p.vertices)
                ASSERT_TRUE(v >= 0 && static_cast<size_t>(v) < mesh.basePositions.size());
            EXPECT_EQ(p.surface, kBuilderSurface);
            ASSERT_EQ(p.uvs.size(), p.vertices.size());
            for (const auto &uv : p.uvs) {
                EXPECT_TRUE(uv[0] >= 0 && uv[0] <= 1 && uv[1] >= 0 && uv[1] <= 1);
            }
            const Vec3 n = frontNormal(mesh, p), c = centroid(mesh, p), in = shape.inside(c);
            // Dot product of the normal with the direction from the inside point to the centroid:
            // positive when the polygon faces away from that point.
            const double outward =
                n[0] * (c[0] - in[0]) + n[1] * (c[1] - in[1]) + n[2] * (c[2] - in[2]);
            EXPECT_GT(outward, 0) << "polygon faces inwards";
            // The modulo adds the closing edge: vertices 7, 8, 13, 12 give 7-8, 8-13, 13-12 and
            // 12-7.
            for (size_t i = 0; i < p.vertices.size(); ++i)
                ++directedEdges[{p.vertices[i], p.vertices[(i + 1) % p.vertices.size()]}];
        }
        // A closed, consistently oriented surface uses every edge once in
        // each direction; an open one never uses an edge twice the same way.
        for (const auto &[edge, uses] : directedEdges) {
            // Neighbours wound the same way walk their shared edge in opposite directions. A count
            // of 2 means a flipped or repeated polygon.
            EXPECT_EQ(uses, 1) << edge.first << "-" << edge.second;
            if (shape.closed) {
                // count() leaves the map as it is; operator[] would insert missing edges during
                // the loop over it.
                EXPECT_EQ(directedEdges.count({edge.second, edge.first}), 1u)
                    << "open edge " << edge.first << "-" << edge.second;
            }
        }
        ASSERT_EQ(mesh.vertexMaps.size(), 1u);
        EXPECT_EQ(mesh.vertexMaps[0].type, LWVMAP_TXUV);
        EXPECT_EQ(mesh.vertexMaps[0].values.size(), mesh.basePositions.size());
        EXPECT_TRUE(mesh.hasUVs());
    }
}

TEST(MeshBuilders, GridLayoutAndIndices) {
    const Mesh grid = makeGrid(4, 3, 0.25);
    // Point (i, j) is j * 5 + i; quad (i, j) is j * 4 + i and starts at point (i, j).
    EXPECT_EQ(grid.basePositions[2 * 5 + 3], (Vec3f{0.75f, 0.5f, 0}));
    // Quad (2, 1) is polygon 6. It starts at point 1 * 5 + 2 = 7 and runs counter-clockwise seen
    // from +z: 7, 8, then 13 and 12 in the next row.
    const Polygon &quad = grid.polygons[1 * 4 + 2];
    EXPECT_EQ(quad.vertices, (std::vector<int>{7, 8, 13, 12}));
    // Corner 2 is point 13, at (i, j) = (3, 2), so its UV is 3/4 and 2/3: UVs follow the cell
    // counts, not the cell size.
    EXPECT_EQ(quad.uvs[2], (std::array<float, 2>{0.75f, 2.0f / 3.0f}));
    const Vec3 n = frontNormal(grid, quad);
    EXPECT_GT(n[2], 0);
    EXPECT_EQ(n[0], 0);
    EXPECT_EQ(n[1], 0);
}

TEST(MeshBuilders, SphereAndCylinderPointsLieOnTheirSurfaces) {
    const Mesh sphere = makeUVSphere(12, 7, 2.5);
    for (const Vec3f &p : sphere.basePositions)
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 2.5, 1e-5);
    const Mesh cylinder = makeCylinder(9, 2, 0.5, 3.0);
    for (const Vec3f &p : cylinder.basePositions) {
        EXPECT_NEAR(std::hypot(p[0], p[2]), 0.5, 1e-6);
        // The height of 3 is centred on y = 0, so y stays within 1.5 either way.
        EXPECT_TRUE(std::abs(p[1]) <= 1.5f + 1e-6f);
    }
    // Caps come after the sides in the polygon list, so the last polygon is one, with a vertex for
    // each of the 9 segments.
    EXPECT_EQ(cylinder.polygons.back().vertices.size(), 9u) << "caps are single n-gons";
}

// Bad counts must throw rather than give an empty mesh. Round shapes need at least 3 segments, so
// 2 is refused, and a sphere of one band would have no ring between its poles.
TEST(MeshBuilders, RefuseSizesWithoutPolygons) {
    EXPECT_THROW(makeGrid(0, 3), std::invalid_argument);
    EXPECT_THROW(makeGrid(3, -1), std::invalid_argument);
    EXPECT_THROW(makeUVSphere(2, 4), std::invalid_argument);
    EXPECT_THROW(makeUVSphere(6, 1), std::invalid_argument);
    EXPECT_THROW(makeCylinder(2, 1), std::invalid_argument);
    EXPECT_THROW(makeBentStrip(0, 1.0), std::invalid_argument);
}
