// A ring changes only the uncovered texels at the edge of what is covered,
// a thin line in a map that is mostly covered or mostly empty. So the image
// is not copied for each ring: the ring's new texels are worked out from
// the image as it stands and kept aside, row by row on every thread, and
// written in once all are known, which is what a ring made into a second
// image gives, to the bit. A row can gain texels in a later ring only next
// to a row that gained some in the ring before, so later rings look at
// those rows alone.
#include "hostsim/render/edge_padding.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hostsim/base/parallel.h"

namespace hostsim {

namespace {

constexpr size_t kRowsPerChunk = 16;

// An uncovered texel that the ring covers: where it is and its colour.
struct Grown {
    std::uint32_t x;
    float rgb[3];
};

bool covered(const RenderImage &image, int x, int y) {
    return image.at(x, y)[3] > 0.0f;
}

// The texels that row y gains in this ring, read from the image as the last
// ring left it.
void growRow(const RenderImage &image, int y, std::vector<Grown> &out) {
    const int y0 = std::max(0, y - 1), y1 = std::min(image.height - 1, y + 1);
    for (int x = 0; x < image.width; ++x) {
        if (covered(image, x, y))
            continue;
        float sum[3] = {0, 0, 0};
        int n = 0;
        for (int ny = y0; ny <= y1; ++ny)
            for (int nx = std::max(0, x - 1); nx <= std::min(image.width - 1, x + 1); ++nx) {
                if ((nx == x && ny == y) || !covered(image, nx, ny))
                    continue;
                const float *c = image.at(nx, ny);
                for (int k = 0; k < 3; ++k)
                    sum[k] += c[k];
                ++n;
            }
        if (!n)
            continue;
        Grown g{static_cast<std::uint32_t>(x), {}};
        for (int k = 0; k < 3; ++k)
            g.rgb[k] = sum[k] / static_cast<float>(n);
        out.push_back(g);
    }
}

} // namespace

void padIslands(RenderImage &image, int passes, int threads) {
    if (passes <= 0 || image.width <= 0 || image.height <= 0)
        return;
    const size_t height = static_cast<size_t>(image.height);
    // Per row, what it gains in this ring; and whether it gained anything
    // in the last one (every row may, before the first).
    std::vector<std::vector<Grown>> gains(height);
    std::vector<char> grew(height, 1), mayGrow(height, 0);
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t y = 0; y < height; ++y)
            mayGrow[y] = grew[y] || (y > 0 && grew[y - 1]) || (y + 1 < height && grew[y + 1]);
        parallelChunks(height, kRowsPerChunk, threads, [&](size_t r0, size_t r1) {
            for (size_t y = r0; y != r1; ++y) {
                gains[y].clear();
                if (mayGrow[y])
                    growRow(image, static_cast<int>(y), gains[y]);
            }
        });
        bool any = false;
        for (size_t y = 0; y < height; ++y) {
            grew[y] = !gains[y].empty();
            any = any || grew[y];
        }
        if (!any)
            break;
        parallelChunks(height, kRowsPerChunk, threads, [&](size_t r0, size_t r1) {
            for (size_t y = r0; y != r1; ++y)
                for (const Grown &g : gains[y]) {
                    float *o = image.at(static_cast<int>(g.x), static_cast<int>(y));
                    std::copy(g.rgb, g.rgb + 3, o);
                    o[3] = 1.0f;
                }
        });
    }
}

} // namespace hostsim
