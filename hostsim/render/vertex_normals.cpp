#include "hostsim/render/vertex_normals.h"

#include <cmath>

#include "hostsim/scene/vec_math.h"

namespace hostsim {

namespace {

Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 minus(const Vec3 &a, const Vec3 &b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

} // namespace

CornerAngles::CornerAngles(const Mesh &mesh, bool deformed) {
    first_.reserve(mesh.polygons.size());
    std::size_t total = 0;
    for (const Polygon &p : mesh.polygons) {
        first_.push_back(total);
        total += p.vertices.size();
    }
    angles_.reserve(total);
    const auto at = [&](int point) {
        return widen(deformed ? mesh.otherPosition(point)
                              : mesh.basePositions[static_cast<std::size_t>(point)]);
    };
    for (const Polygon &p : mesh.polygons) {
        const std::size_t n = p.vertices.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Vec3 here = at(p.vertices[i]);
            const Vec3 toNext = minus(at(p.vertices[(i + 1) % n]), here);
            const Vec3 toPrevious = minus(at(p.vertices[(i + n - 1) % n]), here);
            // atan2 of the sine and cosine keeps its precision at small and
            // nearly straight angles, where acos of a cosine does not.
            const Vec3 c = cross(toNext, toPrevious);
            angles_.push_back(std::atan2(std::sqrt(dot(c, c)), dot(toNext, toPrevious)));
        }
    }
}

double CornerAngles::atPoint(const Polygon &polygon, std::size_t index, int point) const {
    for (std::size_t i = 0; i < polygon.vertices.size(); ++i)
        if (polygon.vertices[i] == point)
            return at(index, i);
    return 0.0;
}

void CornerAngles::listByPoint(const Mesh &mesh, const std::vector<std::size_t> &pointStart,
                               const std::vector<int> &pointPolygons) {
    byPoint_.assign(pointPolygons.size(), 0.0);
    for (std::size_t point = 0; point + 1 < pointStart.size(); ++point)
        for (std::size_t k = pointStart[point]; k != pointStart[point + 1]; ++k) {
            const std::size_t polygon = static_cast<std::size_t>(pointPolygons[k]);
            byPoint_[k] = atPoint(mesh.polygons[polygon], polygon, static_cast<int>(point));
        }
}

bool restPoseRendered(const Mesh &mesh) {
    return mesh.otherPositions.empty() || mesh.otherPositions == mesh.basePositions;
}

Vec3 carriedNormal(const Vec3 &n, const Vec3 &from, const Vec3 &to) {
    // Rodrigues' rotation about from x to, written without its angle:
    // R v = v c + (k x v) + k (k . v) / (1 + c), with k = from x to and
    // c = from . to.
    const double c = dot(from, to);
    if (!(c > -1.0 + 1e-9))
        return to;
    const Vec3 k = cross(from, to);
    const Vec3 kv = cross(k, n);
    const double s = dot(k, n) / (1.0 + c);
    return unit(
        {n[0] * c + kv[0] + k[0] * s, n[1] * c + kv[1] + k[1] * s, n[2] * c + kv[2] + k[2] * s});
}

} // namespace hostsim
