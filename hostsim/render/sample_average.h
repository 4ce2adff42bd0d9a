// The reconstruction filter of antialiased renders and supersampled bakes:
// a box over the pixel (or texel), every sample weighted alike.
//
// Samples that met no surface count as empty: the alpha is the share of the
// samples that hit, and the colour is the mean over the samples that hit
// (straight alpha, as PNG keeps it), so a silhouette's pixels keep the
// surface's colour with the coverage beside it. A pass of unit normals
// encoded as (n + 1) / 2 (the normal pass, and a surface pass whose every
// sample of the pixel is one, as "Create normal map" leaves it) is averaged as vectors and
// renormalised before it is encoded again, so that a map stays a map of unit normals.
#ifndef HOSTSIM_RENDER_SAMPLE_AVERAGE_H
#define HOSTSIM_RENDER_SAMPLE_AVERAGE_H

namespace hostsim {

// What a pass's samples hold, for their mean.
enum class SampleKind {
    Values,       // colours or values: averaged as they are
    Normals,      // encoded unit normals: averaged as vectors, renormalised
    MaybeNormals, // as Normals when every sample of the pixel is an encoded unit normal
};

class SampleAverage {
public:
    explicit SampleAverage(SampleKind kind) : kind_(kind) {}

    // One sample that hit, as the shading left it (RGBA, alpha ignored).
    void add(const float *rgba);

    int hits() const { return hits_; }

    // The pixel for `total` samples taken (hits and misses): RGBA into out.
    // Leaves out alone when no sample hit.
    void resolve(int total, float *out) const;

private:
    SampleKind kind_;
    bool allUnit_ = true; // every sample so far an encoded unit normal
    int hits_ = 0;
    double sum_[3] = {0, 0, 0};
};

} // namespace hostsim

#endif
