// Filtered image lookups: the resolution an image is read at follows the
// spot's footprint, the patch of surface one spot stands for, carried into
// the image's (u, v) through the UV layout's rate of change at the spot.
//
// The footprint is an ellipse on the surface: the spot is `spotSize` across
// seen along its ray, so on the polygon's plane it is that wide across the
// ray and 1 / cos(incidence) times that along it. Its two axes, taken
// through the Jacobian of (u, v) over the polygon's fan triangle under the
// spot (world positions of the spot's vertices, their (u, v) from the
// layer's projection), give two vectors in the image.
//
// Filters:
//   bilinear    - one bilinear lookup of the full-resolution image, whatever
//                 the footprint (the host's lookups before mip levels);
//   trilinear   - the mip level whose texel matches the footprint's longer
//                 axis, bilinear in the two levels around it and blended
//                 between them;
//   anisotropic - up to 16 trilinear lookups spread evenly along the
//                 footprint's longer axis, each at the level of the shorter
//                 one (or of the longer over 16 when the ellipse is thinner
//                 than that), averaged: sharp across the ray at grazing
//                 angles, where trilinear blurs by the elongation.
// Both read half a level finer than the footprint's width: a bilinear read
// of a level spreads over about twice that level's texel, and half a level
// finer comes nearest to the box of the spot (against renders of 256
// samples a pixel, bench/measures/distance.py). A footprint no larger
// than a texel reads the full-resolution image bilinearly in every filter,
// exactly as the bilinear filter does.
#ifndef HOSTSIM_SCENE_TEXTURE_FILTER_H
#define HOSTSIM_SCENE_TEXTURE_FILTER_H

#include <array>
#include <optional>
#include <string>

#include "host/micropol.h"
#include "hostsim/scene/image.h"

namespace hostsim {

enum class TextureFilter { Bilinear, Trilinear, Anisotropic };

// The level read, in levels, against the log2 of the footprint's width in texels.
constexpr double kLevelBias = -0.5;

// The filter the host reads images with unless told otherwise.
constexpr TextureFilter kDefaultTextureFilter = TextureFilter::Anisotropic;

std::optional<TextureFilter> textureFilterByName(const std::string &name);
const char *textureFilterName(TextureFilter filter);

// The footprint's two axes in (u, v), each a full diameter of the ellipse.
struct UVFootprint {
    double axis[2][2] = {{0, 0}, {0, 0}};
};

// The (u, v) a layer gives a spot, for the footprint: called with copies of
// the spot moved onto each of its vertices (oPos there, all the weight on
// that vertex). False when the layer gives the spot no (u, v).
using SpotUV = bool (*)(const void *context, const LWMicropol &spot, double &u, double &v);

// The footprint of the spot in the layer's (u, v). False when the spot has
// no triangle of three distinct vertices to measure the layout on (then the
// lookup is bilinear).
bool spotFootprint(const LWMicropol &spot, SpotUV uvOf, const void *context, UVFootprint &out);

// The mip level (0 the full image, fractional between levels, kLevelBias
// included; at or below 0 the full image) that the filter reads for a footprint, and for anisotropic lookups the number of
// lookups along the longer axis. Before the level is clamped to the chain.
struct FilterChoice {
    double level = 0.0;
    int taps = 1;
};
FilterChoice chooseLevel(const Image &image, const UVFootprint &footprint, TextureFilter filter);

// The image's colour at (u, v) read with the filter over the footprint;
// the image's mip chain gives its levels (without one, every read is of
// the full image).
std::array<float, 4> filteredSample(const Image &image, double u, double v,
                                    const UVFootprint &footprint, ImageWrap wrapU, ImageWrap wrapV,
                                    TextureFilter filter);

} // namespace hostsim

#endif
