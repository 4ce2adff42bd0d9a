// The pieces of the host's vertex normals beyond the plain sum of face
// normals (which the spot builder keeps inline, as it always summed them):
// corner angles for angle-weighted sums, and the carrying of a mesh file's
// own normals from the rest pose into a deformed pose.
#ifndef HOSTSIM_RENDER_VERTEX_NORMALS_H
#define HOSTSIM_RENDER_VERTEX_NORMALS_H

#include <cstddef>
#include <vector>

#include "hostsim/scene/scene.h"

namespace hostsim {

// The angle of every polygon at each of its corners, in one pose of a mesh
// (radians, 0 where an edge has no length).
class CornerAngles {
public:
    // `deformed`: the mesh's deformed pose (otherPosition), else the rest pose.
    CornerAngles(const Mesh &mesh, bool deformed);

    double at(std::size_t polygon, std::size_t corner) const {
        return angles_[first_[polygon] + corner];
    }
    // The angle of `polygon` at its first corner on `point`; 0 when it has none.
    double atPoint(const Polygon &polygon, std::size_t index, int point) const;

    // Lays the angles out as a list of each point's polygons is, entry k the
    // angle of polygon pointPolygons[k] at the point whose run holds k
    // (runs pointStart[i] .. pointStart[i + 1]), so that a sum over a point's
    // polygons reads them in order instead of looking each corner up.
    void listByPoint(const Mesh &mesh, const std::vector<std::size_t> &pointStart,
                     const std::vector<int> &pointPolygons);
    double listed(std::size_t entry) const { return byPoint_[entry]; }

private:
    std::vector<std::size_t> first_; // per polygon, its first corner
    std::vector<double> angles_;
    std::vector<double> byPoint_;
};

// Whether the mesh's deformed pose is its rest pose, point for point.
bool restPoseRendered(const Mesh &mesh);

// `n` (unit) turned by the smallest rotation that takes the unit vector
// `from` to the unit vector `to`: a file's normal carried along as the
// computed normal beside it turns with the deformation. `to` itself when
// the two point (nearly) opposite ways and no such rotation is defined.
Vec3 carriedNormal(const Vec3 &n, const Vec3 &from, const Vec3 &to);

} // namespace hostsim

#endif
