#include "hostsim/render/texel_samples.h"

#include <cmath>

namespace hostsim {

namespace {

// Texels across a bucket: small enough that a bucket holds few triangles,
// large enough that the lists stay short beside the map.
constexpr int kBucketTexels = 8;

} // namespace

TexelSampleFinder::TexelSampleFinder(const UVLayout &layout) : layout_(layout) {
    const int size = layout.mapSize();
    if (size <= 0)
        return;
    buckets_ = (size + kBucketTexels - 1) / kBucketTexels;
    const auto &triangles = layout.triangles();
    const size_t count = static_cast<size_t>(buckets_) * static_cast<size_t>(buckets_);
    start_.assign(count + 1, 0);
    // Twice over the triangles' boxes: count each bucket's, then place them.
    const auto eachBucket = [&](const UVLayout::Triangle &t, auto &&f) {
        for (int by = t.y0 / kBucketTexels; by <= t.y1 / kBucketTexels; ++by)
            for (int bx = t.x0 / kBucketTexels; bx <= t.x1 / kBucketTexels; ++bx)
                f(static_cast<size_t>(by) * static_cast<size_t>(buckets_) +
                  static_cast<size_t>(bx));
    };
    for (const UVLayout::Triangle &t : triangles)
        eachBucket(t, [&](size_t b) { ++start_[b + 1]; });
    for (size_t b = 0; b < count; ++b)
        start_[b + 1] += start_[b];
    list_.resize(start_[count]);
    std::vector<size_t> next(start_.begin(), start_.end() - 1);
    for (size_t i = 0; i < triangles.size(); ++i)
        eachBucket(triangles[i],
                   [&](size_t b) { list_[next[b]++] = static_cast<std::uint32_t>(i); });
}

bool TexelSampleFinder::find(double px, double py, UVTexel &texel) const {
    if (buckets_ == 0 || !(px >= 0.0) || !(py >= 0.0))
        return false;
    const int bx = static_cast<int>(px) / kBucketTexels;
    const int by = static_cast<int>(py) / kBucketTexels;
    if (bx >= buckets_ || by >= buckets_)
        return false;
    const size_t b =
        static_cast<size_t>(by) * static_cast<size_t>(buckets_) + static_cast<size_t>(bx);
    const auto &triangles = layout_.triangles();
    bool found = false;
    double b0, b1, b2;
    // The last triangle that covers the point wins, as in the layout.
    for (size_t k = start_[b]; k != start_[b + 1]; ++k) {
        const UVLayout::Triangle &t = triangles[list_[k]];
        if (!t.coversPoint(px, py, b0, b1, b2))
            continue;
        found = true;
        texel.polygon = t.polygon;
        texel.triangle = t.triangle;
        texel.b0 = b0;
        texel.b1 = b1;
        texel.b2 = b2;
    }
    return found;
}

} // namespace hostsim
