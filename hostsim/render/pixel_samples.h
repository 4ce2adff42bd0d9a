// Where the samples of an antialiased pixel (or of a supersampled texel)
// lie: N points in the unit square, stratified and fixed by the pixel alone.
//
// The pattern is correlated multi-jittered sampling (Kensler, "Correlated
// Multi-Jittered Sampling", 2013): the square is cut into an m x n grid with
// m * n = N (m the largest divisor of N not above its square root); each
// sample lies in a cell of its own, and the projections of the N samples
// on either axis fall one into each of N equal strips. The jitter and the
// shuffles are hashed from the pixel's coordinates, so a pixel's samples do
// not depend on which thread, tile or worker process renders it, and a
// neighbouring pixel gets a different pattern (no repeating grid for the
// eye to see). A pattern of one sample is the pixel's centre, the point a
// render of one sample per pixel has always used.
//
// Bakes place each sample at its cell's centre instead: a map's normals
// vary smoothly over most texels, where the mean over a grid of cell
// centres is the midpoint rule on a finer grid (its error falls with the
// square of the cell's size), while jitter would add noise of its own; the
// edges a render shows are where jitter pays, by breaking up the stairs a
// regular grid leaves along a near-straight edge.
#ifndef HOSTSIM_RENDER_PIXEL_SAMPLES_H
#define HOSTSIM_RENDER_PIXEL_SAMPLES_H

#include <cstdint>
#include <vector>

#include "hostsim/base/sample_counts.h"

namespace hostsim {

struct SampleOffset {
    double x = 0.5, y = 0.5; // in the unit square of the pixel, 0..1
};

// Where the samples lie in their cells.
enum class SamplePlacement {
    Jittered, // anywhere in the cell, by the pixel's hash (renders)
    Centred,  // at the cell's centre (bakes: see above)
};

class PixelSamples {
public:
    // Throws std::invalid_argument for a count outside 1..kMaxSamples.
    explicit PixelSamples(int count, SamplePlacement placement = SamplePlacement::Jittered);

    int count() const { return count_; }
    int columns() const { return m_; }
    int rows() const { return n_; }

    // Sample `s` (0 .. count - 1) of the pixel (px, py), any ints: the
    // same whatever else is asked for first.
    SampleOffset at(int px, int py, int s) const;

    // All of the pixel's samples, into `out` (resized to count()).
    void fill(int px, int py, std::vector<SampleOffset> &out) const;

private:
    int count_, m_, n_;
    SamplePlacement placement_;
};

// The spot size of one of `count` samples of a pixel whose own footprint is
// `pixelSpot`: the sample's share of the pixel's width, held to an eighth
// of it so that texture filtering does not sharpen beyond what 64 samples
// average out.
double sampleSpotSize(double pixelSpot, int count);

} // namespace hostsim

#endif
