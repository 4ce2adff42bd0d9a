// The distance transform of Felzenszwalb and Huttenlocher, keeping for each
// texel where its nearest site is: down each column the nearest covered
// row, then along each row the lower envelope of the parabolas that those
// column distances make.
#include "hostsim/render/nearest_fill.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "hostsim/base/parallel.h"

namespace hostsim {

namespace {

constexpr std::int32_t kNone = -1;

} // namespace

void fillFromNearest(RenderImage &image, int threads) {
    const int w = image.width, h = image.height;
    if (w <= 0 || h <= 0)
        return;
    const size_t cw = static_cast<size_t>(w);
    // Per texel, the row of the nearest covered texel in its column.
    std::vector<std::int32_t> siteRow(cw * static_cast<size_t>(h), kNone);
    bool anyCovered = false, anyEmpty = false;
    for (size_t i = 0; i < image.pixels.size() && !(anyCovered && anyEmpty); i += 4)
        (image.pixels[i + 3] > 0.0f ? anyCovered : anyEmpty) = true;
    if (!anyCovered || !anyEmpty)
        return;
    // Down and then up each band of columns, row by row, so that the image
    // is read along its rows.
    parallelChunks(cw, 256, threads, [&](size_t x0, size_t x1) {
        std::vector<std::int32_t> last(x1 - x0, kNone);
        for (int y = 0; y < h; ++y) {
            const float *texel = image.at(static_cast<int>(x0), y);
            std::int32_t *site = &siteRow[static_cast<size_t>(y) * cw + x0];
            for (size_t i = 0; i < x1 - x0; ++i) {
                if (texel[4 * i + 3] > 0.0f)
                    last[i] = y;
                site[i] = last[i];
            }
        }
        std::fill(last.begin(), last.end(), kNone);
        for (int y = h - 1; y >= 0; --y) {
            const float *texel = image.at(static_cast<int>(x0), y);
            std::int32_t *site = &siteRow[static_cast<size_t>(y) * cw + x0];
            for (size_t i = 0; i < x1 - x0; ++i) {
                if (texel[4 * i + 3] > 0.0f)
                    last[i] = y;
                // The one below wins only when strictly nearer.
                if (last[i] != kNone && (site[i] == kNone || last[i] - y < y - site[i]))
                    site[i] = last[i];
            }
        }
    });
    parallelChunks(static_cast<size_t>(h), 16, threads, [&](size_t y0, size_t y1) {
        std::vector<int> v(cw);
        std::vector<double> z(cw + 1);
        for (size_t y = y0; y != y1; ++y) {
            const std::int32_t *row = &siteRow[y * cw];
            auto f = [&](int x) {
                const double d = static_cast<double>(row[x]) - static_cast<double>(y);
                return d * d;
            };
            // The lower envelope of the parabolas of the columns that have a site.
            int k = -1;
            for (int q = 0; q < w; ++q) {
                if (row[q] == kNone)
                    continue;
                double s = -std::numeric_limits<double>::infinity();
                while (k >= 0) {
                    const int p = v[static_cast<size_t>(k)];
                    s = ((f(q) + static_cast<double>(q) * q) -
                         (f(p) + static_cast<double>(p) * p)) /
                        (2.0 * (q - p));
                    if (s > z[static_cast<size_t>(k)])
                        break;
                    --k;
                }
                ++k;
                v[static_cast<size_t>(k)] = q;
                z[static_cast<size_t>(k)] = k == 0 ? -std::numeric_limits<double>::infinity() : s;
                z[static_cast<size_t>(k) + 1] = std::numeric_limits<double>::infinity();
            }
            if (k < 0)
                continue; // no site in any column: cannot happen with one covered texel
            int j = 0;
            for (int x = 0; x < w; ++x) {
                while (z[static_cast<size_t>(j) + 1] < x)
                    ++j;
                float *o = image.at(x, static_cast<int>(y));
                if (o[3] > 0.0f)
                    continue;
                const int sx = v[static_cast<size_t>(j)];
                const float *from = image.at(sx, row[sx]);
                o[0] = from[0], o[1] = from[1], o[2] = from[2];
                o[3] = 1.0f;
            }
        }
    });
}

} // namespace hostsim
