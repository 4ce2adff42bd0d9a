// The UV layout of a bake as texels: which fan triangle of which polygon
// each covered texel centre lies in, and where in it.
//
// Rows are shared among the threads in bands. Each band goes through the
// triangles that reach it in the layout's order, noting per texel the first
// triangle that covers it (which decides the texel's place in the list) and
// the last (which the texel belongs to, since later polygons win), so the
// list is the one a single pass over the triangles makes, in the same order
// and to the bit.
#include "hostsim/render/camera.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "hostsim/render/parallel.h"

namespace hostsim {

namespace {

constexpr std::uint32_t kUncovered = std::numeric_limits<std::uint32_t>::max();
constexpr int kBandRows = 16;

// One fan triangle 0, i, i + 1 of a polygon in texel coordinates (y down),
// with the texels its bounding box spans.
struct LayoutTriangle {
    int polygon = 0, triangle = 0;
    double tx[3], ty[3];
    double area = 0.0;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;

    // Whether the centre of texel (x, y) lies in the triangle, with its
    // barycentric coordinates.
    bool covers(int x, int y, double &b0, double &b1, double &b2) const {
        const double cx = x + 0.5, cy = y + 0.5;
        b1 = ((cx - tx[0]) * (ty[2] - ty[0]) - (tx[2] - tx[0]) * (cy - ty[0])) / area;
        b2 = ((tx[1] - tx[0]) * (cy - ty[0]) - (cx - tx[0]) * (ty[1] - ty[0])) / area;
        b0 = 1.0 - b1 - b2;
        const double slack = -1e-9; // texels on a shared edge belong to one side
        return !(b0 < slack || b1 < slack || b2 < slack);
    }
};

std::vector<LayoutTriangle> layoutTriangles(const Mesh &mesh, int size) {
    std::vector<LayoutTriangle> triangles;
    for (size_t p = 0; p < mesh.polygons.size(); ++p) {
        const Polygon &poly = mesh.polygons[p];
        const size_t k = poly.vertices.size();
        if (k < 3 || poly.uvs.size() != k)
            continue;
        for (size_t i = 1; i + 1 < k; ++i) {
            LayoutTriangle t;
            t.polygon = static_cast<int>(p);
            t.triangle = static_cast<int>(i) - 1;
            const size_t corner[3] = {0, i, i + 1};
            for (int c = 0; c < 3; ++c) {
                t.tx[c] = static_cast<double>(poly.uvs[corner[c]][0]) * size;
                t.ty[c] = (1.0 - static_cast<double>(poly.uvs[corner[c]][1])) * size;
            }
            t.area = (t.tx[1] - t.tx[0]) * (t.ty[2] - t.ty[0]) -
                     (t.tx[2] - t.tx[0]) * (t.ty[1] - t.ty[0]);
            if (std::fabs(t.area) < 1e-12)
                continue; // no texel centre can lie in a triangle without area
            t.x0 = std::max(0, static_cast<int>(std::floor(std::min({t.tx[0], t.tx[1], t.tx[2]}))));
            t.x1 = std::min(size - 1,
                            static_cast<int>(std::ceil(std::max({t.tx[0], t.tx[1], t.tx[2]}))));
            t.y0 = std::max(0, static_cast<int>(std::floor(std::min({t.ty[0], t.ty[1], t.ty[2]}))));
            t.y1 = std::min(size - 1,
                            static_cast<int>(std::ceil(std::max({t.ty[0], t.ty[1], t.ty[2]}))));
            if (t.x0 > t.x1 || t.y0 > t.y1)
                continue; // wholly outside the map
            triangles.push_back(t);
        }
    }
    return triangles;
}

} // namespace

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
    const std::vector<LayoutTriangle> triangles = layoutTriangles(mesh, size);
    if (size <= 0 || triangles.empty())
        return {};
    if (triangles.size() >= kUncovered)
        throw std::length_error("too many triangles in the UV layout");
    const size_t width = static_cast<size_t>(size);
    const size_t bands = (width + kBandRows - 1) / kBandRows;

    // The triangles that reach each band, in the layout's order.
    std::vector<std::vector<std::uint32_t>> bandTriangles(bands);
    for (size_t t = 0; t < triangles.size(); ++t)
        for (int b = triangles[t].y0 / kBandRows; b <= triangles[t].y1 / kBandRows; ++b)
            bandTriangles[static_cast<size_t>(b)].push_back(static_cast<std::uint32_t>(t));

    std::vector<std::uint32_t> first(width * width, kUncovered), last(width * width, kUncovered);
    parallelChunks(bands, 1, 0, [&](size_t b0, size_t b1) {
        for (size_t band = b0; band != b1; ++band) {
            const int r0 = static_cast<int>(band) * kBandRows;
            const int r1 = std::min(size, r0 + kBandRows);
            for (std::uint32_t t : bandTriangles[band]) {
                const LayoutTriangle &tri = triangles[t];
                double w0, w1, w2;
                for (int y = std::max(tri.y0, r0); y <= std::min(tri.y1, r1 - 1); ++y)
                    for (int x = tri.x0; x <= tri.x1; ++x) {
                        if (!tri.covers(x, y, w0, w1, w2))
                            continue;
                        const size_t at = static_cast<size_t>(y) * width + static_cast<size_t>(x);
                        if (first[at] == kUncovered)
                            first[at] = t;
                        last[at] = t;
                    }
            }
        }
    });

    // The list's order: by first covering triangle, then row by row, as a
    // pass over the triangles meets the texels.
    std::vector<size_t> start(triangles.size() + 1, 0);
    for (std::uint32_t t : first)
        if (t != kUncovered)
            ++start[t + 1];
    for (size_t t = 0; t < triangles.size(); ++t)
        start[t + 1] += start[t];
    std::vector<std::uint32_t> order(start.back());
    for (size_t at = 0; at < first.size(); ++at)
        if (first[at] != kUncovered)
            order[start[first[at]]++] = static_cast<std::uint32_t>(at);

    std::vector<UVTexel> texels(order.size());
    parallelChunks(order.size(), 4096, 0, [&](size_t i0, size_t i1) {
        for (size_t i = i0; i != i1; ++i) {
            const size_t at = order[i];
            const LayoutTriangle &tri = triangles[last[at]];
            UVTexel &texel = texels[i];
            texel.x = static_cast<int>(at % width);
            texel.y = static_cast<int>(at / width);
            texel.polygon = tri.polygon;
            texel.triangle = tri.triangle;
            tri.covers(texel.x, texel.y, texel.b0, texel.b1, texel.b2);
        }
    });
    return texels;
}

} // namespace hostsim
