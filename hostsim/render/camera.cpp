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

void UVTexel::weightsInto(std::vector<double> &weights, std::size_t polygonSize) const {
    weights.assign(polygonSize, 0.0);
    const auto i = static_cast<std::size_t>(triangle) + 1;
    if (i + 1 >= polygonSize)
        return; // not one of this polygon's fan triangles: no weight to place
    weights[0] = b0;
    weights[i] = b1;
    weights[i + 1] = b2;
}

std::vector<UVTexel> rasterizeUVLayout(const Mesh &mesh, int size) {
    std::vector<int> owner(static_cast<size_t>(size) * static_cast<size_t>(size), -1);
    std::vector<UVTexel> texels;
    // Room for about as many texels as the layout covers, so that millions
    // of them are not moved again and again as the list grows.
    double coveredArea = 0.0;
    for (const Polygon &poly : mesh.polygons)
        for (size_t i = 1; i + 1 < poly.vertices.size() && poly.uvs.size() == poly.vertices.size();
             ++i) {
            const auto &a = poly.uvs[0], &b = poly.uvs[i], &c = poly.uvs[i + 1];
            coveredArea += 0.5 * std::fabs(static_cast<double>((b[0] - a[0]) * (c[1] - a[1]) -
                                                               (c[0] - a[0]) * (b[1] - a[1])));
        }
    const double texelCount = static_cast<double>(size) * static_cast<double>(size);
    texels.reserve(static_cast<size_t>(std::min(1.0, coveredArea) * texelCount * 1.02) + 64);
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
                    texel.triangle = static_cast<int>(i) - 1;
                    texel.b0 = b0;
                    texel.b1 = b1;
                    texel.b2 = b2;
                    int &slot = owner[static_cast<size_t>(y) * static_cast<size_t>(size) +
                                      static_cast<size_t>(x)];
                    if (slot >= 0)
                        texels[static_cast<size_t>(slot)] = texel;
                    else {
                        slot = static_cast<int>(texels.size());
                        texels.push_back(texel);
                    }
                }
        }
    }
    return texels;
}

} // namespace hostsim
