// Rows are shared among the threads in bands of a few rows. Each band goes
// through the triangles that reach it in the layout's order, noting per
// texel, in a scratch of the band's own size, the first triangle that covers
// it (which decides the texel's place in the list) and the last (which the
// texel belongs to, since later polygons win). A band's texels, listed by
// first triangle and row by row, fall into one segment per triangle; the
// whole list is those segments, triangle by triangle and, for each, band by
// band from the top: the list a single pass over the triangles makes, in
// the same order and to the bit. Nothing of the map's size is made but the
// list itself, and each thread first touches the part of it that it fills.
#include "hostsim/render/uv_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "hostsim/base/parallel.h"

namespace hostsim {

namespace {

constexpr std::uint32_t kUncovered = std::numeric_limits<std::uint32_t>::max();
constexpr int kBandRows = 16;

// A texel coordinate held to just outside the map (-1 .. size) before it
// is rounded to an int: a UV corner far away (u = 1e9 on a large map) would
// not fit in one, and the bounding box must still reach the map's edge.
double withinMap(double coordinate, int size) {
    return std::fmin(std::fmax(coordinate, -1.0), static_cast<double>(size));
}

std::vector<UVLayout::Triangle> layoutTriangles(const Mesh &mesh, int size) {
    std::vector<UVLayout::Triangle> triangles;
    for (size_t p = 0; p < mesh.polygons.size(); ++p) {
        const Polygon &poly = mesh.polygons[p];
        const size_t k = poly.vertices.size();
        if (k < 3 || poly.uvs.size() != k)
            continue;
        for (size_t i = 1; i + 1 < k; ++i) {
            UVLayout::Triangle t;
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
            const auto low = [&](const double(&c)[3]) {
                return std::max(
                    0, static_cast<int>(std::floor(withinMap(std::min({c[0], c[1], c[2]}), size))));
            };
            const auto high = [&](const double(&c)[3]) {
                return std::min(size - 1, static_cast<int>(std::ceil(
                                              withinMap(std::max({c[0], c[1], c[2]}), size))));
            };
            t.x0 = low(t.tx);
            t.x1 = high(t.tx);
            t.y0 = low(t.ty);
            t.y1 = high(t.ty);
            if (t.x0 > t.x1 || t.y0 > t.y1)
                continue; // wholly outside the map
            triangles.push_back(t);
        }
    }
    return triangles;
}

// The triangles that reach one band of rows, in the layout's order, and per
// triangle how many texels it covers first in the band and where they
// start in the whole list.
struct Band {
    std::vector<std::uint32_t> triangles;
    std::vector<size_t> counts;
    std::vector<size_t> starts;
};

// Notes for each texel of the band's rows the first triangle that covers it
// and, with `last`, the last one, in scratch lists of the band's size. With
// `counts`, counts for each of the band's triangles the texels it covers
// first.
void rasterizeBand(const std::vector<UVLayout::Triangle> &triangles, int size, int r0, int r1,
                   const Band &band, std::vector<std::uint32_t> &first,
                   std::vector<std::uint32_t> *last, std::vector<size_t> *counts) {
    const size_t width = static_cast<size_t>(size);
    first.assign(static_cast<size_t>(r1 - r0) * width, kUncovered);
    if (last)
        last->assign(first.size(), kUncovered);
    if (counts)
        counts->assign(band.triangles.size(), 0);
    for (size_t j = 0; j < band.triangles.size(); ++j) {
        const std::uint32_t t = band.triangles[j];
        const UVLayout::Triangle &tri = triangles[t];
        double w0, w1, w2;
        for (int y = std::max(tri.y0, r0); y <= std::min(tri.y1, r1 - 1); ++y)
            for (int x = tri.x0; x <= tri.x1; ++x) {
                if (!tri.covers(x, y, w0, w1, w2))
                    continue;
                const size_t at = static_cast<size_t>(y - r0) * width + static_cast<size_t>(x);
                if (first[at] == kUncovered) {
                    first[at] = t;
                    if (counts)
                        ++(*counts)[j];
                }
                if (last)
                    (*last)[at] = t;
            }
    }
}

// Calls f(j, at, last) for every texel of the band whose first triangle is
// the band's triangle j, triangle by triangle and row by row. A texel first
// covered by a triangle lies in that triangle's box.
template <class F>
void forEachFirst(const std::vector<UVLayout::Triangle> &triangles, int size, int r0, int r1,
                  const Band &band, const std::vector<std::uint32_t> &first,
                  const std::vector<std::uint32_t> &last, F &&f) {
    const size_t width = static_cast<size_t>(size);
    for (size_t j = 0; j < band.triangles.size(); ++j) {
        const std::uint32_t t = band.triangles[j];
        const UVLayout::Triangle &tri = triangles[t];
        for (int y = std::max(tri.y0, r0); y <= std::min(tri.y1, r1 - 1); ++y) {
            const size_t row = static_cast<size_t>(y - r0) * width;
            for (int x = tri.x0; x <= tri.x1; ++x)
                if (first[row + static_cast<size_t>(x)] == t)
                    f(j, static_cast<size_t>(y) * width + static_cast<size_t>(x),
                      last[row + static_cast<size_t>(x)]);
        }
    }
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

UVLayout::UVLayout(const Mesh &mesh, int size, int threads) : size_(size) {
    if (size <= 0)
        return;
    triangles_ = layoutTriangles(mesh, size);
    if (triangles_.empty())
        return;
    if (triangles_.size() >= kUncovered)
        throw std::length_error("too many triangles in the UV layout");
    const size_t bandCount = (static_cast<size_t>(size) + kBandRows - 1) / kBandRows;

    // The triangles that reach each band, in the layout's order, and where
    // each triangle stands in the list of every band it reaches (from its
    // first band down).
    std::vector<Band> bands(bandCount);
    std::vector<size_t> slots, firstSlot(triangles_.size() + 1, 0);
    for (size_t t = 0; t < triangles_.size(); ++t) {
        firstSlot[t] = slots.size();
        for (int b = triangles_[t].y0 / kBandRows; b <= triangles_[t].y1 / kBandRows; ++b) {
            std::vector<std::uint32_t> &list = bands[static_cast<size_t>(b)].triangles;
            slots.push_back(list.size());
            list.push_back(static_cast<std::uint32_t>(t));
        }
    }
    firstSlot.back() = slots.size();

    // Twice over the bands: first to count each segment, then, once the
    // segments' places are known, to write them there. Rasterising a band
    // again costs less than keeping every band's texels until then.
    parallelChunks(bandCount, 1, threads, [&](size_t b0, size_t b1) {
        std::vector<std::uint32_t> first; // one band's, reused for the next
        for (size_t b = b0; b != b1; ++b) {
            const int r0 = static_cast<int>(b) * kBandRows;
            rasterizeBand(triangles_, size, r0, std::min(size, r0 + kBandRows), bands[b], first,
                          nullptr, &bands[b].counts);
        }
    });

    // Each segment's place in the whole list: triangle by triangle, each
    // one's bands from the top.
    for (Band &band : bands)
        band.starts.resize(band.triangles.size());
    size_t next = 0;
    for (size_t t = 0; t < triangles_.size(); ++t) {
        const size_t firstBand = static_cast<size_t>(triangles_[t].y0 / kBandRows);
        for (size_t k = 0; firstSlot[t] + k < firstSlot[t + 1]; ++k) {
            Band &band = bands[firstBand + k];
            const size_t j = slots[firstSlot[t] + k];
            band.starts[j] = next;
            next += band.counts[j];
        }
    }
    count_ = next;

    // Left unset here: the second pass writes every entry once, on the
    // thread that rasterised its band, which so touches the memory first.
    entries_.reset(new Entry[count_]);
    parallelChunks(bandCount, 1, threads, [&](size_t b0, size_t b1) {
        std::vector<std::uint32_t> first, last;
        for (size_t b = b0; b != b1; ++b) {
            const int r0 = static_cast<int>(b) * kBandRows;
            const int r1 = std::min(size, r0 + kBandRows);
            Band &band = bands[b];
            rasterizeBand(triangles_, size, r0, r1, band, first, &last, nullptr);
            forEachFirst(triangles_, size, r0, r1, band, first, last,
                         [&](size_t j, size_t at, std::uint32_t owner) {
                             entries_[band.starts[j]++] = {static_cast<std::uint32_t>(at), owner};
                         });
        }
    });
}

UVTexel UVLayout::texel(std::size_t i) const {
    const Entry &e = entries_[i];
    const Triangle &tri = triangles_[e.triangle];
    UVTexel texel;
    texel.x = static_cast<int>(e.at % static_cast<std::uint32_t>(size_));
    texel.y = static_cast<int>(e.at / static_cast<std::uint32_t>(size_));
    texel.polygon = tri.polygon;
    texel.triangle = tri.triangle;
    tri.covers(texel.x, texel.y, texel.b0, texel.b1, texel.b2);
    return texel;
}

} // namespace hostsim
