// Images of the stand-in host's image list: a name, the file they came from
// and their pixels, row 0 at the top, looked up as RGBA floats. Values are
// the file's own, with no colour conversion (a normal map must come back as
// stored), and colour is not multiplied by alpha. A file of 8 or 16 bits per
// sample is kept at that depth and with its own channels, so that an image
// costs in memory what its file holds, not four floats per pixel.
#ifndef HOSTSIM_SCENE_IMAGE_H
#define HOSTSIM_SCENE_IMAGE_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostsim/scene/param_record.h"

namespace hostsim {

struct MipChain;

// How a lookup outside [0, 1) is brought back onto the image.
enum class ImageWrap { Reset = 0, Repeat = 1, Mirror = 2, Edge = 3 };

struct Image : ParamRecord {
    std::string name;
    std::string filename;
    int width = 0;
    int height = 0;
    bool color = true; // false for single-channel (grey) images
    // The samples, `channels` per pixel, in one of the three vectors:
    // floats (images made in memory are RGBA floats), or 8- or 16-bit
    // values of a file, read as value / 255 or value / 65535.
    int channels = 4;
    std::vector<float> pixels;
    std::vector<std::uint8_t> pixels8;
    std::vector<std::uint16_t> pixels16;
    // The channel that gives red, green, blue and alpha; -1: alpha is 1.
    std::array<int, 4> rgbaChannel{0, 1, 2, 3};
    // The image's mip levels (hostsim/scene/mip_chain.h), made when it is
    // loaded for filtered lookups; none: every lookup reads the image itself.
    std::shared_ptr<const MipChain> mipChain;

    // The bytes the samples take.
    std::uint64_t sampleBytes() const;

    std::array<float, 4> pixel(int x, int y) const; // zero outside the image
    // Bilinear lookup at (u, v); u runs left to right, v bottom to top, one
    // unit across the image; pixel centres sit at half-integer positions.
    // Reset gives zero coverage outside the unit square.
    std::array<float, 4> sample(double u, double v, ImageWrap wrapU, ImageWrap wrapV) const;
};

// The one form in which the host holds and saves an image's file: absolute
// and without "." or ".." steps, so that a saved scene finds it from any
// folder and one file is one image however it was named. A relative name is
// taken from `folder` (the current folder when empty).
std::string imageFilePath(const std::string &filename, const std::string &folder = "");

// The name a loaded file gets: its base name without the extension.
std::string imageNameForFile(const std::string &filename);

} // namespace hostsim

#endif
