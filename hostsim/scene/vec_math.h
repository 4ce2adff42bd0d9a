// Small vector helpers of the stand-in host, shared by the files that compute with Vec3.
#ifndef HOSTSIM_SCENE_VEC_MATH_H
#define HOSTSIM_SCENE_VEC_MATH_H

#include <cmath>
#include <cstddef>

#include "hostsim/scene/scene.h"

namespace hostsim {

inline double dot(const Vec3 &a, const Vec3 &b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The vector at length 1, or zero when it has no length (or none that is a number).
inline Vec3 unit(const Vec3 &v) {
    const double len = std::sqrt(dot(v, v));
    if (!(len > 0.0))
        return {0, 0, 0};
    return {v[0] / len, v[1] / len, v[2] / len};
}

// A stored single-precision position in double precision.
inline Vec3 widen(const Vec3f &p) {
    return {p[0], p[1], p[2]};
}

// The matrix mirrored about its diagonal (normals go to world space by the
// transpose of the world-to-object matrix).
inline Mat3 transposed(const Mat3 &m) {
    return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
}

// Copies a vector into a host record's three doubles.
inline void store(const Vec3 &v, double out[3]) {
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}

// Newell's normal of a polygon of `count` corners, corner i at corner(i):
// unit, or zero when the polygon has no area. Robust for non-planar
// polygons and independent of which corner comes first.
template <class Corner> Vec3 newellNormal(std::size_t count, Corner corner) {
    Vec3 n{0, 0, 0};
    for (std::size_t i = 0; i < count; ++i) {
        const Vec3 a = corner(i);
        const Vec3 b = corner((i + 1) % count);
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return unit(n);
}

} // namespace hostsim

#endif
