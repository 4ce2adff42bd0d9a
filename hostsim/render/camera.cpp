/*
 * Works out once what all pixels share, then turns image points into world-space rays of unit
 * direction.
 */
#include "hostsim/render/camera.h"

#include <algorithm>
#include <cmath>

namespace hostsim {

PinholeCamera::PinholeCamera(const Camera &camera, double time, int width, int height)
    : origin_(camera.motion.positionAt(time)), worldFromCamera_(camera.motion.rotationMatrix()),
      width_(width), height_(height) {
    // The tangent grows without limit towards 180 degrees, and zero would collapse the image to a
    // point.
    const double fov = std::clamp(camera.fovYDegrees, 1e-3, 179.0) * 3.14159265358979323846 / 180.0;
    tanHalf_ = std::tan(fov / 2.0);
    aspect_ = height > 0 ? static_cast<double>(width) / height : 1.0;
    pixelAngle_ = height > 0 ? 2.0 * tanHalf_ / height : 0.0;
}

void PinholeCamera::ray(double px, double py, Vec3 &origin, Vec3 &direction) const {
    // With tanHalf_ 1 and a 200 x 100 image, the top right corner gives x = 2, y = 1.
    const double x = (2.0 * px / width_ - 1.0) * tanHalf_ * aspect_;
    const double y = (1.0 - 2.0 * py / height_) * tanHalf_;
    const double len = std::sqrt(x * x + y * y + 1.0);
    origin = origin_;
    direction = mul(worldFromCamera_, Vec3{x / len, y / len, 1.0 / len});
}

} // namespace hostsim
