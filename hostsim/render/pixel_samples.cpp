#include "hostsim/render/pixel_samples.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace hostsim {

namespace {

// A bijection of 0 .. l - 1 chosen by p (Kensler's hashed permutation:
// cycle-walking a hash over the next power of two).
std::uint32_t permute(std::uint32_t i, std::uint32_t l, std::uint32_t p) {
    std::uint32_t w = l - 1;
    w |= w >> 1;
    w |= w >> 2;
    w |= w >> 4;
    w |= w >> 8;
    w |= w >> 16;
    do {
        i ^= p;
        i *= 0xe170893du;
        i ^= p >> 16;
        i ^= (i & w) >> 4;
        i ^= p >> 8;
        i *= 0x0929eb3fu;
        i ^= p >> 23;
        i ^= (i & w) >> 1;
        i *= 1u | p >> 27;
        i *= 0x6935fa69u;
        i ^= (i & w) >> 11;
        i *= 0x74dcb303u;
        i ^= (i & w) >> 2;
        i *= 0x9e501cc3u;
        i ^= (i & w) >> 2;
        i *= 0xc860a3dfu;
        i &= w;
        i ^= i >> 5;
    } while (i >= l);
    return (i + p) % l;
}

// A number in [0, 1) hashed from i and p.
double jitter(std::uint32_t i, std::uint32_t p) {
    i ^= p;
    i ^= i >> 17;
    i ^= i >> 10;
    i *= 0xb36534e5u;
    i ^= i >> 12;
    i ^= i >> 21;
    i *= 0x93fc4795u;
    i ^= 0xdf6e307fu;
    i ^= i >> 17;
    i *= 1u | p >> 18;
    return i * (1.0 / 4294967296.0);
}

// The pattern's seed for a pixel: its two coordinates mixed into one word.
std::uint32_t pixelSeed(int px, int py) {
    std::uint32_t h =
        static_cast<std::uint32_t>(px) * 0x8da6b343u ^ static_cast<std::uint32_t>(py) * 0xd8163841u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

} // namespace

PixelSamples::PixelSamples(int count, SamplePlacement placement)
    : count_(count), m_(1), n_(count), placement_(placement) {
    if (count < 1 || count > kMaxSamples)
        throw std::invalid_argument("the samples must be between 1 and " +
                                    std::to_string(kMaxSamples) + ", not " + std::to_string(count));
    for (int m = static_cast<int>(std::sqrt(static_cast<double>(count))); m >= 1; --m)
        if (count % m == 0) {
            m_ = count / m; // the wider side across, as pixels are read
            n_ = m;
            break;
        }
}

SampleOffset PixelSamples::at(int px, int py, int s) const {
    if (count_ == 1)
        return {}; // the pixel's centre, to the bit
    const auto m = static_cast<std::uint32_t>(m_), n = static_cast<std::uint32_t>(n_);
    const auto i = static_cast<std::uint32_t>(s);
    if (placement_ == SamplePlacement::Centred)
        return {((i % m) + 0.5) / m, ((i / m) + 0.5) / n};
    const std::uint32_t p = pixelSeed(px, py);
    // The column's and the row's samples shuffled across the cell's
    // substrips, the same shuffle for every cell of a row (or column): that
    // correlation is what keeps each axis's N strips filled once each.
    const std::uint32_t sx = permute(i % m, m, p * 0xa511e9b3u);
    const std::uint32_t sy = permute(i / m, n, p * 0x63d83595u);
    const double jx = jitter(i, p * 0xa399d265u);
    const double jy = jitter(i, p * 0x711ad6a5u);
    SampleOffset o;
    o.x = ((i % m) + (sy + jx) / n) / m;
    o.y = ((i / m) + (sx + jy) / m) / n;
    return o;
}

void PixelSamples::fill(int px, int py, std::vector<SampleOffset> &out) const {
    out.resize(static_cast<size_t>(count_));
    for (int s = 0; s < count_; ++s)
        out[static_cast<size_t>(s)] = at(px, py, s);
}

double sampleSpotSize(double pixelSpot, int count) {
    if (count <= 1)
        return pixelSpot;
    return pixelSpot * std::max(0.125, 1.0 / std::sqrt(static_cast<double>(count)));
}

} // namespace hostsim
