#include "hostsim/render/seam_padding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>

#include "hostsim/base/parallel.h"
#include "hostsim/scene/vec_math.h"

namespace hostsim {

namespace {

using V2 = std::array<double, 2>;

// A 2 x 2 matrix, columns first: (m[0], m[1]) is the image of (1, 0).
struct M2 {
    double m[4];
    V2 apply(const V2 &p) const { return {m[0] * p[0] + m[2] * p[1], m[1] * p[0] + m[3] * p[1]}; }
    double det() const { return m[0] * m[3] - m[2] * m[1]; }
    M2 inverse() const {
        const double d = det();
        return {{m[3] / d, -m[1] / d, -m[2] / d, m[0] / d}};
    }
};

// An island edge of the layout: one polygon's edge with no polygon across
// it in the mesh that shares its (u, v). `across` says where the surface
// goes on: from a point of the near polygon's (u, v) to the far polygon's,
// through the plane of the edge in which the far polygon is unfolded.
struct IslandEdge {
    V2 a, b;            // texel coordinates (y down) in the near polygon's place
    bool seam = false;  // a polygon lies across
    V2 nearA{}, farA{}; // (u, v) of the edge's first point in each place
    M2 fromNear{}, toFar{};
};

V2 uvOf(const Polygon &poly, size_t corner) {
    return {poly.uvs[corner][0], poly.uvs[corner][1]};
}

bool sameUV(const V2 &a, const V2 &b) {
    return std::fabs(a[0] - b[0]) <= 1e-6 && std::fabs(a[1] - b[1]) <= 1e-6;
}

// The map from the edge's plane, x along the edge from its first point and
// y towards the corner `c` (y < 0 when `below`), to a polygon's (u, v)
// about the first point's. False for a triangle without area in either.
bool planeToUV(const Vec3 &a, const Vec3 &b, const Vec3 &c, const V2 &ua, const V2 &ub,
               const V2 &uc, bool below, M2 &out) {
    const Vec3 ab{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double length = std::sqrt(dot(ab, ab));
    if (!(length > 0.0))
        return false;
    const Vec3 x{ab[0] / length, ab[1] / length, ab[2] / length};
    const Vec3 ac{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double cx = dot(ac, x);
    const double cy2 = dot(ac, ac) - cx * cx;
    if (!(cy2 > 1e-18 * length * length))
        return false;
    const double cy = below ? -std::sqrt(cy2) : std::sqrt(cy2);
    // M (length, 0) = ub - ua and M (cx, cy) = uc - ua.
    const V2 e1{ub[0] - ua[0], ub[1] - ua[1]}, e2{uc[0] - ua[0], uc[1] - ua[1]};
    const double c0x = e1[0] / length, c0y = e1[1] / length;
    out = {{c0x, c0y, (e2[0] - cx * c0x) / cy, (e2[1] - cx * c0y) / cy}};
    return std::isfinite(out.m[2]) && std::isfinite(out.m[3]);
}

std::vector<IslandEdge> islandEdges(const Mesh &mesh, int size) {
    // Every polygon edge by its two points, lower first.
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> edges;
    const auto usable = [&](const Polygon &poly) {
        return poly.vertices.size() >= 3 && poly.uvs.size() == poly.vertices.size();
    };
    for (size_t p = 0; p < mesh.polygons.size(); ++p) {
        const Polygon &poly = mesh.polygons[p];
        if (!usable(poly))
            continue;
        const size_t n = poly.vertices.size();
        for (size_t i = 0; i < n; ++i) {
            const int a = poly.vertices[i], b = poly.vertices[(i + 1) % n];
            edges[{std::min(a, b), std::max(a, b)}].push_back(
                {static_cast<int>(p), static_cast<int>(i)});
        }
    }
    const auto position = [&](int point) { return widen(mesh.otherPosition(point)); };
    const auto texel = [&](const V2 &uv) { return V2{uv[0] * size, (1.0 - uv[1]) * size}; };
    std::vector<IslandEdge> out;
    for (const auto &entry : edges)
        for (const auto &[p, i] : entry.second) {
            const Polygon &near = mesh.polygons[static_cast<size_t>(p)];
            const size_t n = near.vertices.size();
            const size_t ia = static_cast<size_t>(i), ib = (ia + 1) % n, ic = (ib + 1) % n;
            const int a = near.vertices[ia], b = near.vertices[ib];
            const V2 ua = uvOf(near, ia), ub = uvOf(near, ib);
            // The first other polygon on the edge; none: an open border.
            const Polygon *far = nullptr;
            size_t fa = 0, fb = 0, fc = 0;
            for (const auto &[q, j] : entry.second) {
                if (q == p)
                    continue;
                const Polygon &other = mesh.polygons[static_cast<size_t>(q)];
                const size_t m = other.vertices.size();
                const size_t j0 = static_cast<size_t>(j), j1 = (j0 + 1) % m;
                fa = other.vertices[j0] == a ? j0 : j1;
                fb = fa == j0 ? j1 : j0;
                fc = (j1 + 1) % m; // off the edge, beside it
                far = &other;
                break;
            }
            if (far && sameUV(uvOf(*far, fa), ua) && sameUV(uvOf(*far, fb), ub))
                continue; // the layout goes on across: no island edge
            IslandEdge e;
            e.a = texel(ua);
            e.b = texel(ub);
            if (far) {
                M2 nearMap, farMap;
                if (planeToUV(position(a), position(b), position(near.vertices[ic]), ua, ub,
                              uvOf(near, ic), false, nearMap) &&
                    std::fabs(nearMap.det()) > 1e-18 &&
                    planeToUV(position(a), position(b), position(far->vertices[fc]), uvOf(*far, fa),
                              uvOf(*far, fb), uvOf(*far, fc), true, farMap)) {
                    e.seam = true;
                    e.nearA = ua;
                    e.farA = uvOf(*far, fa);
                    e.fromNear = nearMap.inverse();
                    e.toFar = farMap;
                }
            }
            out.push_back(e);
        }
    return out;
}

double distanceToSegment(const V2 &p, const V2 &a, const V2 &b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a[0] + t * dx - p[0], ey = a[1] + t * dy - p[1];
    return std::sqrt(ex * ex + ey * ey);
}

// The bake at (u, v), bilinear over the covered texels around it; false
// when none of the four is covered.
bool coveredSample(const RenderImage &image, const std::vector<char> &covered, const V2 &uv,
                   float rgb[3]) {
    const double fx = uv[0] * image.width - 0.5, fy = (1.0 - uv[1]) * image.height - 0.5;
    if (!std::isfinite(fx) || !std::isfinite(fy) || fx < -1.0 || fy < -1.0 || fx > image.width ||
        fy > image.height)
        return false;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double tx = fx - x0, ty = fy - y0;
    double sum[3] = {0, 0, 0}, weight = 0.0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const int x = x0 + dx, y = y0 + dy;
            if (x < 0 || y < 0 || x >= image.width || y >= image.height ||
                !covered[static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                         static_cast<size_t>(x)])
                continue;
            const double w = (dx ? tx : 1.0 - tx) * (dy ? ty : 1.0 - ty) + 1e-9;
            const float *c = image.at(x, y);
            for (int k = 0; k < 3; ++k)
                sum[k] += w * c[k];
            weight += w;
        }
    if (!(weight > 0.0))
        return false;
    for (int k = 0; k < 3; ++k)
        rgb[k] = static_cast<float>(sum[k] / weight);
    return true;
}

constexpr size_t kRowsPerChunk = 16;

} // namespace

void padAcrossSeams(RenderImage &image, const std::vector<char> &covered, const Mesh &mesh,
                    int band, int threads) {
    const int size = image.width;
    if (band <= 0 || size <= 0 || image.height != size ||
        covered.size() != static_cast<size_t>(size) * static_cast<size_t>(size))
        return;
    const std::vector<IslandEdge> edges = islandEdges(mesh, size);
    if (edges.empty())
        return;
    const double reach = band + 1.0;
    parallelChunks(static_cast<size_t>(size), kRowsPerChunk, threads, [&](size_t r0, size_t r1) {
        // Per texel of these rows, the nearest island edge within reach and
        // its distance: each edge visits the texels of its own box alone,
        // in the layout's order, so that the nearer wins and a tie goes to
        // the earlier edge.
        const size_t rows = r1 - r0, width = static_cast<size_t>(size);
        std::vector<float> best(rows * width, static_cast<float>(reach));
        std::vector<std::int32_t> nearest(rows * width, -1);
        for (size_t k = 0; k < edges.size(); ++k) {
            const IslandEdge &e = edges[k];
            const int y0 = std::max(static_cast<int>(r0),
                                    static_cast<int>(std::floor(std::min(e.a[1], e.b[1]) - reach)));
            const int y1 = std::min(static_cast<int>(r1) - 1,
                                    static_cast<int>(std::ceil(std::max(e.a[1], e.b[1]) + reach)));
            const int x0 =
                std::max(0, static_cast<int>(std::floor(std::min(e.a[0], e.b[0]) - reach)));
            const int x1 =
                std::min(size - 1, static_cast<int>(std::ceil(std::max(e.a[0], e.b[0]) + reach)));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const size_t at = static_cast<size_t>(y) * width + static_cast<size_t>(x);
                    if (covered[at] || !(image.at(x, y)[3] > 0.0f))
                        continue; // only what padding made
                    const size_t here = at - r0 * width;
                    const double d = distanceToSegment({x + 0.5, y + 0.5}, e.a, e.b);
                    if (d < best[here]) {
                        best[here] = static_cast<float>(d);
                        nearest[here] = static_cast<std::int32_t>(k);
                    }
                }
        }
        for (size_t i = 0; i < rows * width; ++i) {
            if (nearest[i] < 0 || !edges[static_cast<size_t>(nearest[i])].seam)
                continue; // an open border, or no island edge near: as padded
            const IslandEdge &e = edges[static_cast<size_t>(nearest[i])];
            const int x = static_cast<int>(i % width), y = static_cast<int>(r0 + i / width);
            const V2 uv{(x + 0.5) / size, 1.0 - (y + 0.5) / size};
            const V2 inPlane = e.fromNear.apply({uv[0] - e.nearA[0], uv[1] - e.nearA[1]});
            const V2 d = e.toFar.apply(inPlane);
            float rgb[3];
            if (!coveredSample(image, covered, {e.farA[0] + d[0], e.farA[1] + d[1]}, rgb))
                continue;
            float *o = image.at(x, y);
            o[0] = rgb[0], o[1] = rgb[1], o[2] = rgb[2];
        }
    });
}

} // namespace hostsim
