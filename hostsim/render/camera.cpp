#include "hostsim/render/camera.h"

#include <algorithm>
#include <cmath>

namespace hostsim {

PinholeCamera::PinholeCamera(const Camera &camera, double time, int width, int height)
    : origin_(camera.motion.positionAt(time)), worldFromCamera_(camera.motion.rotationMatrix()),
      width_(width), height_(height) {
    const double fov = std::clamp(camera.fovYDegrees, 1e-3, 179.0) * 3.14159265358979323846 / 180.0;
    tanHalf_ = std::tan(fov / 2.0);
    aspect_ = height > 0 ? static_cast<double>(width) / height : 1.0;
    pixelAngle_ = height > 0 ? 2.0 * tanHalf_ / height : 0.0;
}

void PinholeCamera::ray(double px, double py, Vec3 &origin, Vec3 &direction) const {
    const double x = (2.0 * px / width_ - 1.0) * tanHalf_ * aspect_;
    const double y = (1.0 - 2.0 * py / height_) * tanHalf_;
    const double len = std::sqrt(x * x + y * y + 1.0);
    origin = origin_;
    direction = mul(worldFromCamera_, Vec3{x / len, y / len, 1.0 / len});
}

std::vector<UVTexel> rasterizeUVLayout(const Mesh &mesh, int size) {
    std::vector<int> owner(static_cast<size_t>(size) * static_cast<size_t>(size), -1);
    std::vector<UVTexel> texels;
    for (size_t p = 0; p < mesh.polygons.size(); ++p) {
        const Polygon &poly = mesh.polygons[p];
        const size_t k = poly.vertices.size();
        if (k < 3 || poly.uvs.size() != k)
            continue;
        // Fan triangles 0, i, i + 1 in texel coordinates (y down).
        for (size_t i = 1; i + 1 < k; ++i) {
            const size_t corner[3] = {0, i, i + 1};
            double tx[3], ty[3];
            for (int c = 0; c < 3; ++c) {
                tx[c] = static_cast<double>(poly.uvs[corner[c]][0]) * size;
                ty[c] = (1.0 - static_cast<double>(poly.uvs[corner[c]][1])) * size;
            }
            const double area =
                (tx[1] - tx[0]) * (ty[2] - ty[0]) - (tx[2] - tx[0]) * (ty[1] - ty[0]);
            if (std::fabs(area) < 1e-12)
                continue; // no texel centre can lie in a triangle without area
            const int x0 =
                std::max(0, static_cast<int>(std::floor(std::min({tx[0], tx[1], tx[2]}))));
            const int x1 =
                std::min(size - 1, static_cast<int>(std::ceil(std::max({tx[0], tx[1], tx[2]}))));
            const int y0 =
                std::max(0, static_cast<int>(std::floor(std::min({ty[0], ty[1], ty[2]}))));
            const int y1 =
                std::min(size - 1, static_cast<int>(std::ceil(std::max({ty[0], ty[1], ty[2]}))));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const double cx = x + 0.5, cy = y + 0.5;
                    const double b1 =
                        ((cx - tx[0]) * (ty[2] - ty[0]) - (tx[2] - tx[0]) * (cy - ty[0])) / area;
                    const double b2 =
                        ((tx[1] - tx[0]) * (cy - ty[0]) - (cx - tx[0]) * (ty[1] - ty[0])) / area;
                    const double b0 = 1.0 - b1 - b2;
                    const double slack = -1e-9; // texels on a shared edge belong to one side
                    if (b0 < slack || b1 < slack || b2 < slack)
                        continue;
                    UVTexel texel;
                    texel.x = x;
                    texel.y = y;
                    texel.polygon = static_cast<int>(p);
                    texel.weights.assign(k, 0.0);
                    texel.weights[corner[0]] = b0;
                    texel.weights[corner[1]] = b1;
                    texel.weights[corner[2]] = b2;
                    int &slot = owner[static_cast<size_t>(y) * static_cast<size_t>(size) +
                                      static_cast<size_t>(x)];
                    if (slot >= 0)
                        texels[static_cast<size_t>(slot)] = std::move(texel);
                    else {
                        slot = static_cast<int>(texels.size());
                        texels.push_back(std::move(texel));
                    }
                }
        }
    }
    return texels;
}

} // namespace hostsim
