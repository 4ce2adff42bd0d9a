#include "hostsim/scene/deformers.h"

#include <algorithm>
#include <cmath>

namespace hostsim {

namespace {

// Smallest and largest coordinate along one axis; {0, 0} for no points.
std::pair<double, double> extent(const Mesh &mesh, int axis) {
    if (mesh.basePositions.empty())
        return {0.0, 0.0};
    double lo = mesh.basePositions.front()[axis], hi = lo;
    for (const Vec3f &p : mesh.basePositions) {
        lo = std::min<double>(lo, p[axis]);
        hi = std::max<double>(hi, p[axis]);
    }
    return {lo, hi};
}

} // namespace

void bend(Mesh &mesh, double angle) {
    mesh.otherPositions = mesh.basePositions;
    const auto [lo, hi] = extent(mesh, 0);
    // Nothing to bend over, or no bend asked for: the copy is the pose.
    if (angle == 0.0 || hi <= lo)
        return;
    const double radius = (hi - lo) / angle; // signed: a negative angle bends towards -z
    for (size_t i = 0; i < mesh.basePositions.size(); ++i) {
        const Vec3f &p = mesh.basePositions[i];
        const double theta = (p[0] - lo) / radius;
        const double r = radius - p[2];
        mesh.otherPositions[i] = {static_cast<float>(lo + r * std::sin(theta)), p[1],
                                  static_cast<float>(radius - r * std::cos(theta))};
    }
}

void twist(Mesh &mesh, double angle) {
    mesh.otherPositions = mesh.basePositions;
    const auto [lo, hi] = extent(mesh, 1);
    if (angle == 0.0 || hi <= lo)
        return;
    for (size_t i = 0; i < mesh.basePositions.size(); ++i) {
        const Vec3f &p = mesh.basePositions[i];
        const double theta = angle * (p[1] - lo) / (hi - lo);
        const double c = std::cos(theta), s = std::sin(theta);
        mesh.otherPositions[i] = {static_cast<float>(c * p[0] - s * p[2]), p[1],
                                  static_cast<float>(s * p[0] + c * p[2])};
    }
}

} // namespace hostsim
