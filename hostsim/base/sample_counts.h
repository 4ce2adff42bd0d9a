// How many samples a pixel of a render or a texel of a bake may take, and
// takes when nothing says: the limits that the scene file, the command line
// and the renderer share (the pattern itself: hostsim/render/pixel_samples.h).
#ifndef HOSTSIM_BASE_SAMPLE_COUNTS_H
#define HOSTSIM_BASE_SAMPLE_COUNTS_H

namespace hostsim {

// The most samples a pixel or texel may take.
constexpr int kMaxSamples = 1024;

// The default number of samples per pixel of a render.
constexpr int kDefaultRenderSamples = 16;

// The default number of samples per texel of a bake (one: a bake's texels
// are its own sampling, and a projection bake's cost grows with each).
constexpr int kDefaultBakeSamples = 1;

} // namespace hostsim

#endif
