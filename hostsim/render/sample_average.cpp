#include "hostsim/render/sample_average.h"

#include <cmath>

namespace hostsim {

namespace {

// How far from unit length a decoded colour may be and still count as a
// normal: float storage of (n + 1) / 2 keeps it within a few 1e-7.
constexpr double kUnitSlack = 1e-4;

} // namespace

void SampleAverage::add(const float *rgba) {
    double length2 = 0.0;
    for (int c = 0; c < 3; ++c) {
        sum_[c] += rgba[c];
        const double d = 2.0 * rgba[c] - 1.0;
        length2 += d * d;
    }
    if (std::fabs(std::sqrt(length2) - 1.0) > kUnitSlack)
        allUnit_ = false;
    ++hits_;
}

void SampleAverage::resolve(int total, float *out) const {
    if (hits_ == 0 || total <= 0)
        return;
    const double inv = 1.0 / hits_;
    double mean[3] = {sum_[0] * inv, sum_[1] * inv, sum_[2] * inv};
    if (kind_ == SampleKind::Normals || (kind_ == SampleKind::MaybeNormals && allUnit_)) {
        // The mean of the encoded colours is the encoded mean of the
        // normals (the encoding is affine): decode, renormalise, encode.
        double n[3], length2 = 0.0;
        for (int c = 0; c < 3; ++c) {
            n[c] = 2.0 * mean[c] - 1.0;
            length2 += n[c] * n[c];
        }
        const double length = std::sqrt(length2);
        if (length > 0.0)
            for (int c = 0; c < 3; ++c)
                mean[c] = (n[c] / length + 1.0) / 2.0;
    }
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<float>(mean[c]);
    out[3] = static_cast<float>(static_cast<double>(hits_) / total);
}

} // namespace hostsim
