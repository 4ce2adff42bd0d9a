// Small meshes made in code, for tests, benchmarks and examples. Every
// polygon's vertex order gives its front normal as (p1 - p0) x (pLast - p0);
// closed shapes face outwards. Every polygon carries UVs per vertex, and the
// mesh has the same values as a 'TXUV' vertex map named kBuilderUVMap (first
// polygon's value at a point shared by a seam).
#ifndef HOSTSIM_SCENE_MESH_BUILDERS_H
#define HOSTSIM_SCENE_MESH_BUILDERS_H

#include <string>

#include "hostsim/scene/scene.h"

namespace hostsim {

inline constexpr const char *kBuilderUVMap = "UV";
inline constexpr const char *kBuilderSurface = "Default";

// columns x rows quads in the z = 0 plane facing +z, from (0, 0, 0) to
// (columns * cellSize, rows * cellSize, 0). Point (i, j) has index
// j * (columns + 1) + i; quad (i, j) has index j * columns + i.
Mesh makeGrid(int columns, int rows, double cellSize = 1.0,
              const std::string &surface = kBuilderSurface);

// An axis-aligned box centred on the origin: 8 points, 6 quads in the order
// -x, +x, -y, +y, -z, +z.
Mesh makeBox(const Vec3 &size = {1, 1, 1}, const std::string &surface = kBuilderSurface);

// A strip of segments quads along +x (length by width, in z = 0, facing +z)
// whose deformed pose is the same strip bent by bendAngle radians about an
// axis parallel to y (see bend in deformers.h); the rest pose stays flat.
Mesh makeBentStrip(int segments, double bendAngle, double length = 4.0, double width = 1.0,
                   const std::string &surface = kBuilderSurface);

// A sphere about the origin with segments around y and rings from pole to
// pole: triangles at the poles, quads between.
Mesh makeUVSphere(int segments, int rings, double radius = 1.0,
                  const std::string &surface = kBuilderSurface);

// A cylinder about the y axis from y = -height / 2 to height / 2, with
// segments around and heightSegments along it, and two n-gon caps.
Mesh makeCylinder(int segments, int heightSegments, double radius = 1.0, double height = 2.0,
                  bool caps = true, const std::string &surface = kBuilderSurface);

// Fills (or refreshes) the mesh's 'TXUV' map of that name from its polygons' UVs.
void addUVMapFromPolygons(Mesh &mesh, const std::string &name = kBuilderUVMap);

} // namespace hostsim

#endif
