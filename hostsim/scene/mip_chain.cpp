#include "hostsim/scene/mip_chain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "hostsim/scene/image.h"

namespace hostsim {

namespace {

int half(int n) {
    return std::max(1, n / 2);
}

// The bytes of one sample of the image's kind.
std::uint64_t sampleSize(const Image &image) {
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) *
                         static_cast<size_t>(std::max(image.channels, 0));
    if (count && image.pixels8.size() >= count)
        return 1;
    if (count && image.pixels16.size() >= count)
        return 2;
    return sizeof(float);
}

// One axis of a level made from the axis above it: destination texel i
// covers source [i * ratio, (i + 1) * ratio), partly covered texels at its
// ends weighing what of them it covers. The taps of every destination
// texel, with weights summing to one.
struct Tap {
    int source;
    double weight;
};

std::vector<std::vector<Tap>> axisTaps(int from, int to) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(to));
    const double ratio = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        const double a = i * ratio, b = (i + 1) * ratio;
        for (int s = static_cast<int>(std::floor(a)); s < from && s < b; ++s) {
            const double w = std::min<double>(s + 1, b) - std::max<double>(s, a);
            if (w > 1e-12)
                taps[static_cast<size_t>(i)].push_back({s, w / ratio});
        }
    }
    return taps;
}

template <typename T> T stored(double v) {
    if constexpr (std::is_same_v<T, float>) {
        return static_cast<float>(v);
    } else {
        const double top = std::numeric_limits<T>::max();
        return static_cast<T>(std::clamp(std::round(v), 0.0, top));
    }
}

// The level below `src`'s samples (w x h, n channels), as raw samples of
// the same type: the mean is taken of the stored values, which for integer
// samples are value / max, so scaling cancels out.
template <typename T>
std::vector<T> downsample(const std::vector<T> &src, int w, int h, int n, int w2, int h2) {
    const auto tx = axisTaps(w, w2), ty = axisTaps(h, h2);
    const size_t cn = static_cast<size_t>(n);
    // Rows first into doubles, then columns.
    std::vector<double> rows(static_cast<size_t>(w2) * static_cast<size_t>(h) * cn, 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w2; ++x) {
            double *o = &rows[(static_cast<size_t>(y) * w2 + x) * cn];
            for (const Tap &t : tx[static_cast<size_t>(x)]) {
                const T *s = &src[(static_cast<size_t>(y) * w + t.source) * cn];
                for (size_t c = 0; c < cn; ++c)
                    o[c] += t.weight * static_cast<double>(s[c]);
            }
        }
    std::vector<T> out(static_cast<size_t>(w2) * static_cast<size_t>(h2) * cn);
    std::vector<double> acc(cn);
    for (int y = 0; y < h2; ++y)
        for (int x = 0; x < w2; ++x) {
            std::fill(acc.begin(), acc.end(), 0.0);
            for (const Tap &t : ty[static_cast<size_t>(y)]) {
                const double *s = &rows[(static_cast<size_t>(t.source) * w2 + x) * cn];
                for (size_t c = 0; c < cn; ++c)
                    acc[c] += t.weight * s[c];
            }
            T *o = &out[(static_cast<size_t>(y) * w2 + x) * cn];
            for (size_t c = 0; c < cn; ++c)
                o[c] = stored<T>(acc[c]);
        }
    return out;
}

void copyKind(const Image &from, Image &to, int w, int h) {
    to.name = from.name;
    to.width = w;
    to.height = h;
    to.color = from.color;
    to.channels = from.channels;
    to.rgbaChannel = from.rgbaChannel;
}

} // namespace

std::uint64_t mipChainBytes(const Image &image) {
    std::uint64_t bytes = 0;
    const std::uint64_t perTexel =
        sampleSize(image) * static_cast<std::uint64_t>(std::max(image.channels, 0));
    int w = image.width, h = image.height;
    while (w > 1 || h > 1) {
        w = half(w), h = half(h);
        bytes += perTexel * static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    }
    return bytes;
}

std::shared_ptr<const MipChain> makeMipChain(const Image &image) {
    auto chain = std::make_shared<MipChain>();
    const int n = image.channels;
    const size_t count = static_cast<size_t>(std::max(image.width, 0)) *
                         static_cast<size_t>(std::max(image.height, 0)) *
                         static_cast<size_t>(std::max(n, 0));
    if (!count)
        return chain;
    const Image *above = &image;
    while (above->width > 1 || above->height > 1) {
        const int w = above->width, h = above->height, w2 = half(w), h2 = half(h);
        auto level = std::make_unique<Image>();
        copyKind(image, *level, w2, h2);
        if (image.pixels8.size() >= count)
            level->pixels8 = downsample(above->pixels8, w, h, n, w2, h2);
        else if (image.pixels16.size() >= count)
            level->pixels16 = downsample(above->pixels16, w, h, n, w2, h2);
        else if (image.pixels.size() >= count)
            level->pixels = downsample(above->pixels, w, h, n, w2, h2);
        else
            break;
        chain->levels.push_back(std::move(level));
        above = chain->levels.back().get();
    }
    return chain;
}

} // namespace hostsim
