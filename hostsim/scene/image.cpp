#include "hostsim/scene/image.h"

#include <sys/stat.h>

#include <cmath>

#include <OpenImageIO/imageio.h>

namespace hostsim {

std::array<float, 4> Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height ||
        pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return {0, 0, 0, 0};
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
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
    const double tx = fx - x0, ty = fy - y0;
    const long long ix = static_cast<long long>(x0), iy = static_cast<long long>(y0);
    std::array<float, 4> out{0, 0, 0, 0};
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const double w = (dx ? tx : 1.0 - tx) * (dy ? ty : 1.0 - ty);
            if (w == 0.0)
                continue;
            const int x = wrapIndex(ix + dx, width, wrapU);
            const int y = wrapIndex(iy + dy, height, wrapV);
            if (x < 0 || y < 0)
                continue;
            const auto p = pixel(x, y);
            for (int c = 0; c < 4; ++c)
                out[c] += static_cast<float>(w * p[c]);
        }
    return out;
}

std::string imageNameForFile(const std::string &filename) {
    const size_t slash = filename.find_last_of("/\\");
    std::string base = slash == std::string::npos ? filename : filename.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    return base;
}

bool readImageFile(const std::string &filename, Image &image) {
    if (filename.empty())
        return false;
    // Only regular files: a scene (or a damaged one) may name a device or a
    // pipe, whose reading could block or never end.
    struct stat st {};
    if (stat(filename.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Colours are kept as stored (not multiplied by alpha): layers composite
    // a texel's colour by its alpha themselves.
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(filename, &config);
    if (!in)
        return false;
    const OIIO::ImageSpec &header = in->spec();
    const int w = header.width, h = header.height;
    // Refuse sizes whose pixel buffer would be absurd for a texture; the
    // file's header is not to be trusted blindly. Only the first four
    // channels are read (colour and alpha).
    const long long maxPixels = 1LL << 26;
    if (w <= 0 || h <= 0 || header.nchannels <= 0 || static_cast<long long>(w) * h > maxPixels)
        return false;
    const int n = header.nchannels < 4 ? header.nchannels : 4;
    std::vector<float> raw(static_cast<size_t>(w) * h * n);
    if (!in->read_image(0, 0, 0, n, OIIO::TypeDesc::FLOAT, raw.data()))
        return false;
    in->close();
    Image out;
    out.width = w;
    out.height = h;
    out.color = n >= 3;
    out.pixels.resize(static_cast<size_t>(w) * h * 4);
    int alphaChannel = header.alpha_channel;
    if (alphaChannel < 0 || alphaChannel >= n || (n >= 3 && alphaChannel < 3))
        alphaChannel = n == 2 ? 1 : (n == 4 ? 3 : -1);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        const float *src = &raw[i * n];
        float *dst = &out.pixels[i * 4];
        if (n >= 3) {
            dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
        } else {
            dst[0] = dst[1] = dst[2] = src[0];
        }
        dst[3] = alphaChannel >= 0 ? src[alphaChannel] : 1.0f;
    }
    image.width = out.width;
    image.height = out.height;
    image.color = out.color;
    image.pixels = std::move(out.pixels);
    image.filename = filename;
    image.name = imageNameForFile(filename);
    return true;
}

} // namespace hostsim
