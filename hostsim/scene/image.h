// Images of the stand-in host's image list: a name, the file they came from
// and their pixels as RGBA floats, row 0 at the top. Values are the file's
// own, with no colour conversion (a normal map must come back as stored),
// and colour is not multiplied by alpha.
#ifndef HOSTSIM_SCENE_IMAGE_H
#define HOSTSIM_SCENE_IMAGE_H

#include <array>
#include <string>
#include <vector>

#include "hostsim/scene/param_record.h"

namespace hostsim {

// How a lookup outside [0, 1) is brought back onto the image.
enum class ImageWrap { Reset = 0, Repeat = 1, Mirror = 2, Edge = 3 };

struct Image : ParamRecord {
    std::string name;
    std::string filename;
    int width = 0;
    int height = 0;
    bool color = true;         // false for single-channel (grey) images
    std::vector<float> pixels; // width * height * 4, RGBA

    std::array<float, 4> pixel(int x, int y) const; // zero outside the image
    // Bilinear lookup at (u, v); u runs left to right, v bottom to top, one
    // unit across the image; pixel centres sit at half-integer positions.
    // Reset gives zero coverage outside the unit square.
    std::array<float, 4> sample(double u, double v, ImageWrap wrapU, ImageWrap wrapV) const;
};

// Reads a file with OpenImageIO into an image named after the file's base
// name without extension. False (and the image untouched) when it cannot be read.
bool readImageFile(const std::string &filename, Image &image);

// The name a loaded file gets: its base name without the extension.
std::string imageNameForFile(const std::string &filename);

} // namespace hostsim

#endif
