#include "hostsim/scene/image.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <type_traits>

namespace hostsim {

namespace {

// The scale the image library applies when it reads integer samples as floats, so
// that an image kept at its depth looks up exactly the values it would have
// read as floats.
template <typename T> float scaled(T v) {
    return static_cast<float>(v) * (1.0f / static_cast<float>(std::numeric_limits<T>::max()));
}

template <typename T>
std::array<float, 4> lookUp(const std::vector<T> &samples, size_t first,
                            const std::array<int, 4> &channel) {
    std::array<float, 4> out{0, 0, 0, 1.0f};
    for (int c = 0; c < 4; ++c)
        if (channel[c] >= 0) {
            const T v = samples[first + static_cast<size_t>(channel[c])];
            if constexpr (std::is_same_v<T, float>)
                out[c] = v;
            else
                out[c] = scaled(v);
        }
    return out;
}

} // namespace

std::uint64_t Image::sampleBytes() const {
    return pixels.size() * sizeof(float) + pixels8.size() + pixels16.size() * 2;
}

std::array<float, 4> Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height || channels <= 0)
        return {0, 0, 0, 0};
    const size_t n = static_cast<size_t>(channels);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * n;
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * n;
    for (int c : rgbaChannel)
        if (c >= channels)
            return {0, 0, 0, 0};
    if (pixels8.size() >= count)
        return lookUp(pixels8, i, rgbaChannel);
    if (pixels16.size() >= count)
        return lookUp(pixels16, i, rgbaChannel);
    if (pixels.size() >= count)
        return lookUp(pixels, i, rgbaChannel);
    return {0, 0, 0, 0};
}

namespace {

// Brings a texel index back onto [0, n); -1 when Reset puts it outside.
int wrapIndex(long long i, int n, ImageWrap wrap) {
    if (i >= 0 && i < n)
        return static_cast<int>(i);
    switch (wrap) {
    case ImageWrap::Reset:
        return -1;
    case ImageWrap::Edge:
        return i < 0 ? 0 : n - 1;
    case ImageWrap::Mirror: {
        const long long period = 2LL * n;
        long long m = ((i % period) + period) % period;
        return static_cast<int>(m < n ? m : period - 1 - m);
    }
    case ImageWrap::Repeat:
    default:
        return static_cast<int>(((i % n) + n) % n);
    }
}

// The texel below and left of a lookup and the lookup's place between it
// and the next ones.
struct Corners {
    long long ix, iy;
    double tx, ty;
};

// The four texels' weighted sum, each weight times the texel in double and
// added in float, corner by corner in rows.
template <typename T>
std::array<float, 4> bilinear(const Image &image, const std::vector<T> &samples, const Corners &at,
                              ImageWrap wrapU, ImageWrap wrapV) {
    const size_t n = static_cast<size_t>(image.channels);
    std::array<float, 4> out{0, 0, 0, 0};
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const double w = (dx ? at.tx : 1.0 - at.tx) * (dy ? at.ty : 1.0 - at.ty);
            if (w == 0.0)
                continue;
            const int x = wrapIndex(at.ix + dx, image.width, wrapU);
            const int y = wrapIndex(at.iy + dy, image.height, wrapV);
            if (x < 0 || y < 0)
                continue;
            const size_t first =
                (static_cast<size_t>(y) * static_cast<size_t>(image.width) + x) * n;
            const auto p = lookUp(samples, first, image.rgbaChannel);
            for (int c = 0; c < 4; ++c)
                out[c] += static_cast<float>(w * p[c]);
        }
    return out;
}

} // namespace

std::array<float, 4> Image::sample(double u, double v, ImageWrap wrapU, ImageWrap wrapV) const {
    if (width <= 0 || height <= 0 || !std::isfinite(u) || !std::isfinite(v))
        return {0, 0, 0, 0};
    // Far-away coordinates would overflow the texel arithmetic; a repeating
    // image looks the same one period further in, so fold them first.
    const double limit = 1e9;
    if (std::fabs(u) > limit)
        u = std::fmod(u, 1.0);
    if (std::fabs(v) > limit)
        v = std::fmod(v, 1.0);
    const double fx = u * width - 0.5;
    const double fy = (1.0 - v) * height - 0.5;
    const double x0 = std::floor(fx), y0 = std::floor(fy);
    const Corners at{static_cast<long long>(x0), static_cast<long long>(y0), fx - x0, fy - y0};
    // The storage is found once for the four texels, as pixel() finds it
    // for one: the same texels, weights and sums.
    if (channels <= 0)
        return {0, 0, 0, 0};
    for (int c : rgbaChannel)
        if (c >= channels)
            return {0, 0, 0, 0};
    const size_t count =
        static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
    if (pixels8.size() >= count)
        return bilinear(*this, pixels8, at, wrapU, wrapV);
    if (pixels16.size() >= count)
        return bilinear(*this, pixels16, at, wrapU, wrapV);
    if (pixels.size() >= count)
        return bilinear(*this, pixels, at, wrapU, wrapV);
    return {0, 0, 0, 0};
}

std::string imageFilePath(const std::string &filename, const std::string &folder) {
    if (filename.empty())
        return filename;
    std::filesystem::path path(filename);
    if (path.is_relative() && !folder.empty())
        path = std::filesystem::path(folder) / path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal().string();
}

std::string imageNameForFile(const std::string &filename) {
    const size_t slash = filename.find_last_of("/\\");
    std::string base = slash == std::string::npos ? filename : filename.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    return base;
}

} // namespace hostsim
