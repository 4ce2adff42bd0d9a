#include "hostsim/scene/texture_filter.h"

#include <algorithm>
#include <cmath>

#include "hostsim/scene/mip_chain.h"

namespace hostsim {

namespace {

using V3 = std::array<double, 3>;

V3 sub(const V3 &a, const V3 &b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double dot3(const V3 &a, const V3 &b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
V3 cross3(const V3 &a, const V3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
V3 scaled3(const V3 &a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
bool normalise(V3 &a) {
    const double len = std::sqrt(dot3(a, a));
    if (!(len > 0.0) || !std::isfinite(len))
        return false;
    a = scaled3(a, 1.0 / len);
    return true;
}

// The longest anisotropic run of lookups, and the flattest incidence the
// footprint is stretched for (beyond it the run is at its longest anyway).
constexpr int kMaxTaps = 16;
constexpr double kMinCosine = 1e-3;

V3 worldCorner(const LWMicropol &spot, int k) {
    return {spot.vertsWPos[k][0], spot.vertsWPos[k][1], spot.vertsWPos[k][2]};
}

// The spot's vertices that make its triangle: those that carry weight,
// heaviest first, then the weightless ones, the first three of them whose
// world positions span an area. A fan triangle's spot has three weighted
// vertices, so this is the triangle the spot was interpolated on.
bool pickTriangle(const LWMicropol &spot, int picked[3]) {
    int order[4];
    int n = 0;
    for (int k = 0; k < 4; ++k)
        if (spot.verts[k] && spot.weights[k] > 0.0f)
            order[n++] = k;
    std::stable_sort(order, order + n,
                     [&](int a, int b) { return spot.weights[a] > spot.weights[b]; });
    for (int k = 0; k < 4; ++k)
        if (spot.verts[k] && !(spot.weights[k] > 0.0f))
            order[n++] = k;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            for (int c = b + 1; c < n; ++c) {
                const V3 p0 = worldCorner(spot, order[a]);
                const V3 e1 = sub(worldCorner(spot, order[b]), p0);
                const V3 e2 = sub(worldCorner(spot, order[c]), p0);
                const V3 x = cross3(e1, e2);
                const double scale = std::max(dot3(e1, e1), dot3(e2, e2));
                if (dot3(x, x) > 1e-12 * scale * scale) {
                    picked[0] = order[a], picked[1] = order[b], picked[2] = order[c];
                    return true;
                }
            }
    return false;
}

// The bilinear lookup of one level: 0 is the image itself.
std::array<float, 4> levelSample(const Image &image, int level, double u, double v, ImageWrap wrapU,
                                 ImageWrap wrapV) {
    if (level <= 0 || !image.mipChain)
        return image.sample(u, v, wrapU, wrapV);
    return image.mipChain->levels[static_cast<size_t>(level - 1)]->sample(u, v, wrapU, wrapV);
}

int levelCount(const Image &image) {
    return image.mipChain ? static_cast<int>(image.mipChain->levels.size()) : 0;
}

// Between the two levels around a fractional one, blended; the full image
// alone at or below 0.
std::array<float, 4> trilinear(const Image &image, double level, double u, double v,
                               ImageWrap wrapU, ImageWrap wrapV) {
    if (!(level > 0.0))
        return image.sample(u, v, wrapU, wrapV);
    const int last = levelCount(image);
    if (level >= last)
        return levelSample(image, last, u, v, wrapU, wrapV);
    const int lo = static_cast<int>(std::floor(level));
    const float t = static_cast<float>(level - lo);
    const auto a = levelSample(image, lo, u, v, wrapU, wrapV);
    if (t == 0.0f)
        return a;
    const auto b = levelSample(image, lo + 1, u, v, wrapU, wrapV);
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c)
        out[c] = a[c] + (b[c] - a[c]) * t;
    return out;
}

double length2(const double a[2]) {
    return std::sqrt(a[0] * a[0] + a[1] * a[1]);
}

} // namespace

std::optional<TextureFilter> textureFilterByName(const std::string &name) {
    if (name == "bilinear")
        return TextureFilter::Bilinear;
    if (name == "trilinear")
        return TextureFilter::Trilinear;
    if (name == "anisotropic")
        return TextureFilter::Anisotropic;
    return std::nullopt;
}

const char *textureFilterName(TextureFilter filter) {
    switch (filter) {
    case TextureFilter::Bilinear:
        return "bilinear";
    case TextureFilter::Trilinear:
        return "trilinear";
    case TextureFilter::Anisotropic:
        break;
    }
    return "anisotropic";
}

bool spotFootprint(const LWMicropol &spot, SpotUV uvOf, const void *context, UVFootprint &out) {
    if (!(spot.spotSize > 0.0) || !std::isfinite(spot.spotSize))
        return false; // a spot of no size reads the full image
    int k[3];
    if (!pickTriangle(spot, k))
        return false;
    // Each vertex's (u, v): the spot moved onto it, object position and all.
    const V3 wPos{spot.wPos[0], spot.wPos[1], spot.wPos[2]};
    double uv[3][2];
    V3 p[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = worldCorner(spot, k[i]);
        LWMicropol at = spot;
        const V3 d = sub(p[i], wPos);
        for (int r = 0; r < 3; ++r)
            at.oPos[r] = spot.oPos[r] + spot.oXfrm[3 * r] * d[0] + spot.oXfrm[3 * r + 1] * d[1] +
                         spot.oXfrm[3 * r + 2] * d[2];
        for (int w = 0; w < 4; ++w)
            at.weights[w] = w == k[i] ? 1.0f : 0.0f;
        if (!uvOf(context, at, uv[i][0], uv[i][1]))
            return false;
    }
    const V3 e1 = sub(p[1], p[0]), e2 = sub(p[2], p[0]);
    const double t1[2] = {uv[1][0] - uv[0][0], uv[1][1] - uv[0][1]};
    const double t2[2] = {uv[2][0] - uv[0][0], uv[2][1] - uv[0][1]};
    const double g11 = dot3(e1, e1), g12 = dot3(e1, e2), g22 = dot3(e2, e2);
    const double det = g11 * g22 - g12 * g12;
    V3 n = cross3(e1, e2);
    if (!(det > 0.0) || !normalise(n))
        return false;

    // The ellipse's axes on the plane: across the ray, and along the ray's
    // trace on the plane, stretched by the incidence.
    V3 ray{spot.ray[0], spot.ray[1], spot.ray[2]};
    if (!normalise(ray))
        ray = scaled3(n, -1.0); // no ray: seen straight on
    const double cosine = std::max(std::fabs(dot3(ray, n)), kMinCosine);
    V3 across = cross3(ray, n);
    if (!normalise(across)) {
        across = e1; // head on: every direction in the plane is alike
        normalise(across);
    }
    const V3 along = cross3(n, across);
    const V3 axes[2] = {scaled3(across, spot.spotSize), scaled3(along, spot.spotSize / cosine)};
    for (int a = 0; a < 2; ++a) {
        // The axis as a e1 + b e2, then the same combination of the edges' (u, v).
        const double d1 = dot3(axes[a], e1), d2 = dot3(axes[a], e2);
        const double ca = (g22 * d1 - g12 * d2) / det;
        const double cb = (g11 * d2 - g12 * d1) / det;
        out.axis[a][0] = ca * t1[0] + cb * t2[0];
        out.axis[a][1] = ca * t1[1] + cb * t2[1];
    }
    return std::isfinite(out.axis[0][0]) && std::isfinite(out.axis[0][1]) &&
           std::isfinite(out.axis[1][0]) && std::isfinite(out.axis[1][1]);
}

FilterChoice chooseLevel(const Image &image, const UVFootprint &footprint, TextureFilter filter) {
    FilterChoice choice;
    if (filter == TextureFilter::Bilinear)
        return choice;
    // The axes in texels of the full image.
    double a[2][2];
    for (int i = 0; i < 2; ++i) {
        a[i][0] = footprint.axis[i][0] * image.width;
        a[i][1] = footprint.axis[i][1] * image.height;
    }
    const double la = length2(a[0]), lb = length2(a[1]);
    const double major = std::max(la, lb);
    if (!(major > 1.0))
        return choice; // no larger than a texel
    if (filter == TextureFilter::Trilinear) {
        choice.level = std::log2(major) + kLevelBias;
        return choice;
    }
    // The ellipse's width across its longer axis: its area over its length.
    const double minor = std::fabs(a[0][0] * a[1][1] - a[0][1] * a[1][0]) / major;
    const double ratio = minor > 0.0 ? major / minor : kMaxTaps;
    choice.taps = std::clamp(static_cast<int>(std::ceil(ratio - 1e-9)), 1, kMaxTaps);
    const double width = std::max(minor, major / kMaxTaps);
    choice.level = width > 1.0 ? std::log2(width) + kLevelBias : 0.0;
    return choice;
}

std::array<float, 4> filteredSample(const Image &image, double u, double v,
                                    const UVFootprint &footprint, ImageWrap wrapU, ImageWrap wrapV,
                                    TextureFilter filter) {
    const FilterChoice choice = chooseLevel(image, footprint, filter);
    if (choice.taps <= 1)
        return trilinear(image, choice.level, u, v, wrapU, wrapV);
    const double inTexels[2] = {
        std::hypot(footprint.axis[0][0] * image.width, footprint.axis[0][1] * image.height),
        std::hypot(footprint.axis[1][0] * image.width, footprint.axis[1][1] * image.height)};
    const bool first = inTexels[0] >= inTexels[1];
    const double *major = footprint.axis[first ? 0 : 1];
    std::array<float, 4> sum{0, 0, 0, 0};
    for (int i = 0; i < choice.taps; ++i) {
        const double s = (i + 0.5) / choice.taps - 0.5;
        const auto c =
            trilinear(image, choice.level, u + s * major[0], v + s * major[1], wrapU, wrapV);
        for (int k = 0; k < 4; ++k)
            sum[k] += c[k];
    }
    for (float &c : sum)
        c /= static_cast<float>(choice.taps);
    return sum;
}

} // namespace hostsim
