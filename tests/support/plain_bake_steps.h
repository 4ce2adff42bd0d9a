// The plainest correct forms of two steps of a bake, against which the
// tests check the renderer's own and the benchmarks measure it: the UV
// layout made in one pass over the triangles, and edge padding made ring by
// ring into a second image.
#ifndef TESTS_SUPPORT_PLAIN_BAKE_STEPS_H
#define TESTS_SUPPORT_PLAIN_BAKE_STEPS_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "hostsim/render/renderer.h"
#include "hostsim/render/uv_layout.h"

namespace plainbake {

// The layout as one pass over the polygons' fan triangles makes it: a texel
// joins the list when a triangle first covers its centre, and a later
// triangle over it takes it over where it stands.
inline std::vector<hostsim::UVTexel> rasterizeInOnePass(const hostsim::Mesh &mesh, int size) {
    std::vector<int> owner(static_cast<size_t>(size * size), -1);
    std::vector<hostsim::UVTexel> texels;
    for (size_t p = 0; p < mesh.polygons.size(); ++p) {
        const hostsim::Polygon &poly = mesh.polygons[p];
        const size_t k = poly.vertices.size();
        if (k < 3 || poly.uvs.size() != k)
            continue;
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
                continue;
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
                    if (b0 < -1e-9 || b1 < -1e-9 || b2 < -1e-9)
                        continue;
                    const hostsim::UVTexel texel{
                        x, y, static_cast<int>(p), static_cast<int>(i) - 1, b0, b1, b2};
                    int &slot = owner[static_cast<size_t>(y * size + x)];
                    if (slot >= 0) {
                        texels[static_cast<size_t>(slot)] = texel;
                    } else {
                        slot = static_cast<int>(texels.size());
                        texels.push_back(texel);
                    }
                }
        }
    }
    return texels;
}

// The plain form: every ring reads the whole image and writes a new one.
inline void padInSecondImages(hostsim::RenderImage &image, int passes) {
    for (int pass = 0; pass < passes; ++pass) {
        hostsim::RenderImage next = image;
        bool grew = false;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                if (image.at(x, y)[3] > 0.0f)
                    continue;
                float sum[3] = {0, 0, 0};
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if ((dx || dy) && nx >= 0 && ny >= 0 && nx < image.width &&
                            ny < image.height && image.at(nx, ny)[3] > 0.0f) {
                            for (int c = 0; c < 3; ++c)
                                sum[c] += image.at(nx, ny)[c];
                            ++n;
                        }
                    }
                if (!n)
                    continue;
                float *o = next.at(x, y);
                for (int c = 0; c < 3; ++c)
                    o[c] = sum[c] / static_cast<float>(n);
                o[3] = 1.0f;
                grew = true;
            }
        image = next;
        if (!grew)
            break;
    }
}

} // namespace plainbake

#endif
