/*
 * Builds meshes point by point. The builders add points in a fixed order, so that a small index
 * function can find them again, then add polygons with one UV per vertex and finally copy those
 * UVs into a vertex map. The closed shapes pass each new polygon to faceAwayFrom, which settles
 * its winding, so the vertex order written in a builder is not always the final one. makeBentStrip
 * instead reuses makeGrid, rescales its flat points and then bends the mesh.
 */
#include "hostsim/scene/mesh_builders.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "host/meshinfo.h"
#include "hostsim/scene/deformers.h"

namespace hostsim {

namespace {

constexpr double kPi = 3.14159265358979323846;

using UV = std::array<float, 2>;

// Returns the new point's index. The builders' index functions count on points being added in
// exactly the order of their loops.
int addPoint(Mesh &mesh, double x, double y, double z) {
    mesh.basePositions.push_back(
        {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    return static_cast<int>(mesh.basePositions.size()) - 1;
}

// Stores the order as given; vertices and uvs must run in parallel, one UV for each vertex.
void addPolygon(Mesh &mesh, std::vector<int> vertices, std::vector<UV> uvs,
                const std::string &surface) {
    Polygon polygon;
    polygon.vertices = std::move(vertices);
    polygon.uvs = std::move(uvs);
    polygon.surface = surface;
    mesh.polygons.push_back(std::move(polygon));
}

Vec3 position(const Mesh &mesh, int point) {
    const Vec3f &p = mesh.basePositions[static_cast<size_t>(point)];
    return {p[0], p[1], p[2]};
}

// Reverses the polygon when its front normal (p1 - p0) x (pLast - p0) points
// towards the given centre, so that closed convex shapes face outwards.
void faceAwayFrom(Mesh &mesh, Polygon &polygon, const Vec3 &centre) {
    const size_t n = polygon.vertices.size();
    if (n < 3)
        return;
    const Vec3 p0 = position(mesh, polygon.vertices[0]);
    const Vec3 p1 = position(mesh, polygon.vertices[1]);
    const Vec3 pL = position(mesh, polygon.vertices[n - 1]);
    const Vec3 a{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const Vec3 b{pL[0] - p0[0], pL[1] - p0[1], pL[2] - p0[2]};
    const Vec3 normal{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                      a[0] * b[1] - a[1] * b[0]};
    // The average of the polygon's vertices; the side of the centre it lies on decides the
    // direction.
    Vec3 middle{0, 0, 0};
    for (int v : polygon.vertices)
        for (int k = 0; k < 3; ++k)
            middle[k] += position(mesh, v)[k] / static_cast<double>(n);
    double outward = 0;
    for (int k = 0; k < 3; ++k)
        outward += normal[k] * (middle[k] - centre[k]);
    // A sum of exactly 0, as for a polygon without area, leaves the order alone. For a unit box's
    // -x face the normal is (-1, 0, 0) and the middle (-0.5, 0, 0), which gives 0.5, so it stays.
    if (outward < 0) {
        std::reverse(polygon.vertices.begin(), polygon.vertices.end());
        // Both lists are reversed together, or each vertex would take another one's UV.
        std::reverse(polygon.uvs.begin(), polygon.uvs.end());
    }
}

void requirePositive(int value, const char *what) {
    if (value < 1)
        throw std::invalid_argument(std::string("mesh builder: ") + what + " must be at least 1");
}

} // namespace

void addUVMapFromPolygons(Mesh &mesh, const std::string &name) {
    VertexMap *map = nullptr;
    for (VertexMap &m : mesh.vertexMaps)
        if (m.type == LWVMAP_TXUV && m.name == name)
            map = &m;
    if (!map) {
        // The pointer is taken after the map is added, since growing the vector may move its
        // elements.
        mesh.vertexMaps.emplace_back();
        map = &mesh.vertexMaps.back();
        map->type = LWVMAP_TXUV;
        map->name = name;
        map->dimension = 2;
    }
    // Old values go first, because emplace does not replace a value that is already there.
    map->values.clear();
    for (const Polygon &p : mesh.polygons) {
        if (p.uvs.size() != p.vertices.size())
            continue;
        // The first polygon to reach a point decides its value. On a sphere's seam that is the
        // first column with u = 0; the last column's u = 1 stays only in the polygon's own UVs.
        for (size_t i = 0; i < p.vertices.size(); ++i)
            map->values.emplace(p.vertices[i], std::vector<float>{p.uvs[i][0], p.uvs[i][1]});
    }
}

Mesh makeGrid(int columns, int rows, double cellSize, const std::string &surface) {
    requirePositive(columns, "columns");
    requirePositive(rows, "rows");
    Mesh mesh;
    const size_t pointCount = static_cast<size_t>(columns + 1) * static_cast<size_t>(rows + 1);
    mesh.basePositions.reserve(pointCount);
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i)
            addPoint(mesh, i * cellSize, j * cellSize, 0.0);
    mesh.polygons.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    // Rows hold columns + 1 points, one more than their quads: with 3 columns, at(1, 2) is 2 * 4 +
    // 1 = 9.
    const auto at = [columns](int i, int j) { return j * (columns + 1) + i; };
    const auto uv = [columns, rows](int i, int j) {
        return UV{static_cast<float>(i) / static_cast<float>(columns),
                  static_cast<float>(j) / static_cast<float>(rows)};
    };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            addPolygon(mesh, {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)},
                       {uv(i, j), uv(i + 1, j), uv(i + 1, j + 1), uv(i, j + 1)}, surface);
    addUVMapFromPolygons(mesh);
    return mesh;
}

Mesh makeBox(const Vec3 &size, const std::string &surface) {
    Mesh mesh;
    // Point index bits: 1 for +x, 2 for +y, 4 for +z.
    for (int c = 0; c < 8; ++c)
        addPoint(mesh, (c & 1 ? 0.5 : -0.5) * size[0], (c & 2 ? 0.5 : -0.5) * size[1],
                 (c & 4 ? 0.5 : -0.5) * size[2]);
    // Every face gets the whole unit square. A corner belongs to three faces, so the vertex map
    // can keep only the first face's value there.
    const std::vector<UV> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Corner numbers follow the bits above: 5 is 1 + 4, so +x, -y, +z. With positive sizes these
    // orders already face outwards; a single negative size mirrors the box, and faceAwayFrom then
    // turns them round.
    const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto &f : faces) {
        addPolygon(mesh, {f[0], f[1], f[2], f[3]}, square, surface);
        faceAwayFrom(mesh, mesh.polygons.back(), {0, 0, 0});
    }
    addUVMapFromPolygons(mesh);
    return mesh;
}

Mesh makeBentStrip(int segments, double bendAngle, double length, double width,
                   const std::string &surface) {
    requirePositive(segments, "segments");
    // Unit cells put x at 0 to segments, which the loop below scales to the length: with 8
    // segments and length 4, x = 6 becomes 3. The UVs are fractions of the grid and stay right.
    Mesh mesh = makeGrid(segments, 1, 1.0, surface);
    for (Vec3f &p : mesh.basePositions) {
        p[0] = static_cast<float>(p[0] * length / segments);
        p[1] = static_cast<float>(p[1] * width);
    }
    // Comes after the scaling, so that the strip being bent already has its final length and
    // width.
    bend(mesh, bendAngle);
    return mesh;
}

Mesh makeUVSphere(int segments, int rings, double radius, const std::string &surface) {
    requirePositive(segments, "segments");
    if (segments < 3 || rings < 2)
        throw std::invalid_argument("mesh builder: a sphere needs 3 segments and 2 rings");
    // Point 0 is the north pole, then come rings - 1 rings of segments points each, and the south
    // pole is last.
    Mesh mesh;
    const int north = addPoint(mesh, 0, radius, 0);
    for (int r = 1; r < rings; ++r) {
        const double phi = kPi * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double theta = 2 * kPi * s / segments;
            addPoint(mesh, radius * std::sin(phi) * std::cos(theta), radius * std::cos(phi),
                     radius * std::sin(phi) * std::sin(theta));
        }
    }
    const int south = addPoint(mesh, 0, -radius, 0);
    // Rings count from 1, as the pole takes index 0. The remainder closes the ring: with 8
    // segments, at(2, 8) is 9, the same point as at(2, 0).
    const auto at = [segments](int r, int s) { return 1 + (r - 1) * segments + s % segments; };
    // u runs to 1 at the seam so that the last column's UVs do not wrap.
    const auto uv = [segments, rings](int r, int s) {
        return UV{static_cast<float>(s) / static_cast<float>(segments),
                  1.0f - static_cast<float>(r) / static_cast<float>(rings)};
    };
    for (int s = 0; s < segments; ++s) {
        // The pole is one point but each triangle gives it its own u, halfway across the column;
        // with 4 segments the first is 0.125.
        const UV pole{(static_cast<float>(s) + 0.5f) / static_cast<float>(segments), 1.0f};
        addPolygon(mesh, {north, at(1, s), at(1, s + 1)}, {pole, uv(1, s), uv(1, s + 1)}, surface);
        // For a positive radius the order above faces inwards, so it is reversed and the pole ends
        // up as the last vertex.
        faceAwayFrom(mesh, mesh.polygons.back(), {0, 0, 0});
    }
    // Covers only the bands between two rings; with 2 rings there are none, and both fans meet at
    // the equator.
    for (int r = 1; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            addPolygon(mesh, {at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1)},
                       {uv(r, s), uv(r + 1, s), uv(r + 1, s + 1), uv(r, s + 1)}, surface);
            faceAwayFrom(mesh, mesh.polygons.back(), {0, 0, 0});
        }
    for (int s = 0; s < segments; ++s) {
        const UV pole{(static_cast<float>(s) + 0.5f) / static_cast<float>(segments), 0.0f};
        addPolygon(mesh, {south, at(rings - 1, s + 1), at(rings - 1, s)},
                   {pole, uv(rings - 1, s + 1), uv(rings - 1, s)}, surface);
        faceAwayFrom(mesh, mesh.polygons.back(), {0, 0, 0});
    }
    addUVMapFromPolygons(mesh);
    return mesh;
}

Mesh makeCylinder(int segments, int heightSegments, double radius, double height, bool caps,
                  const std::string &surface) {
    requirePositive(heightSegments, "heightSegments");
    if (segments < 3)
        throw std::invalid_argument("mesh builder: a cylinder needs 3 segments");
    Mesh mesh;
    for (int h = 0; h <= heightSegments; ++h) {
        // The product with height is taken in floating point before the division: height 2 with 4
        // segments gives -1, -0.5, 0, 0.5 and 1.
        const double y = -height / 2 + height * h / heightSegments;
        for (int s = 0; s < segments; ++s) {
            const double theta = 2 * kPi * s / segments;
            addPoint(mesh, radius * std::cos(theta), y, radius * std::sin(theta));
        }
    }
    // Rows run from the bottom up, and s = segments wraps to the row's first point while uv still
    // gives u = 1 there.
    const auto at = [segments](int h, int s) { return h * segments + s % segments; };
    const auto uv = [segments, heightSegments](int h, int s) {
        return UV{static_cast<float>(s) / static_cast<float>(segments),
                  static_cast<float>(h) / static_cast<float>(heightSegments)};
    };
    for (int h = 0; h < heightSegments; ++h)
        for (int s = 0; s < segments; ++s) {
            // The centre of each band, so that the side faces point away from the axis.
            const Vec3 axis{0, -height / 2 + height * (h + 0.5) / heightSegments, 0};
            addPolygon(mesh, {at(h, s), at(h, s + 1), at(h + 1, s + 1), at(h + 1, s)},
                       {uv(h, s), uv(h, s + 1), uv(h + 1, s + 1), uv(h + 1, s)}, surface);
            faceAwayFrom(mesh, mesh.polygons.back(), axis);
        }
    if (caps)
        for (int h : {0, heightSegments}) {
            std::vector<int> ring;
            std::vector<UV> uvs;
            for (int s = 0; s < segments; ++s) {
                const double theta = 2 * kPi * s / segments;
                ring.push_back(at(h, s));
                // Maps the ring onto a circle inside the unit square. These values stay in the cap
                // polygons only, since the side faces came first and already set the vertex map at
                // the same points.
                uvs.push_back({static_cast<float>(0.5 + 0.5 * std::cos(theta)),
                               static_cast<float>(0.5 + 0.5 * std::sin(theta))});
            }
            addPolygon(mesh, ring, uvs, surface);
            // Increasing theta gives a normal along -y, so with a positive height the bottom cap
            // keeps its order and the top one is reversed.
            faceAwayFrom(mesh, mesh.polygons.back(), {0, 0, 0});
        }
    addUVMapFromPolygons(mesh);
    return mesh;
}

} // namespace hostsim
