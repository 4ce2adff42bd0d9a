/*
 * Filters a row for the PNG encoder and scores the result so that filters can be compared.
 * Predictions come from the unfiltered bytes in raw and prev, which a decoder has already rebuilt
 * when it adds them back. Differences wrap modulo 256.
 */
#include "hostsim/io/png_row_filters.h"

#include <cstdlib>
#include <cstring>

namespace hostsim {

namespace {

// Picks the neighbour nearest to a + b - c. Ties go to a, then b, the order decoders use too. For
// a=10, b=20, c=15 the distances are 5, 5 and 0, so c wins.
unsigned char paethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<unsigned char>(a);
    return static_cast<unsigned char>(pb <= pc ? b : c);
}

} // namespace

void filterPngRow(PngFilter f, const unsigned char *raw, const unsigned char *prev, std::size_t n,
                  std::size_t bpp, unsigned char *out) {
    out[0] = static_cast<unsigned char>(f);
    unsigned char *o = out + 1;
    switch (f) {
    case PngFilter::None:
        std::memcpy(o, raw, n);
        break;
    case PngFilter::Sub:
        for (std::size_t i = 0; i < n; ++i)
            o[i] = static_cast<unsigned char>(raw[i] - (i >= bpp ? raw[i - bpp] : 0));
        break;
    case PngFilter::Up:
        for (std::size_t i = 0; i < n; ++i)
            o[i] = static_cast<unsigned char>(raw[i] - prev[i]);
        break;
    case PngFilter::Average:
        for (std::size_t i = 0; i < n; ++i) {
            const int left = i >= bpp ? raw[i - bpp] : 0;
            // Added as int, so a sum up to 510 keeps its top bit before halving.
            o[i] = static_cast<unsigned char>(raw[i] - ((left + prev[i]) >> 1));
        }
        break;
    case PngFilter::Paeth:
        for (std::size_t i = 0; i < n; ++i) {
            const int left = i >= bpp ? raw[i - bpp] : 0;
            const int upLeft = i >= bpp ? prev[i - bpp] : 0;
            o[i] = static_cast<unsigned char>(raw[i] - paethPredictor(left, prev[i], upLeft));
        }
        break;
    }
}

std::uint64_t pngFilterCost(const unsigned char *filtered, std::size_t n) {
    std::uint64_t sum = 0;
    // 255 stands for -1 and costs 1; 128 costs the most, 128.
    for (std::size_t i = 0; i < n; ++i)
        sum += filtered[i] < 128 ? filtered[i] : 256 - filtered[i];
    return sum;
}

} // namespace hostsim
