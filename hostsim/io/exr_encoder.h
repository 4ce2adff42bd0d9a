// Float RGBA images as OpenEXR files, written by the host itself in
// OpenEXR's layout (read back by OpenEXR's own library in the tests):
// channels R, G, B, A of 32-bit floats (or 16-bit halves, rounded to the
// nearest), scanlines in blocks of 16 compressed as OpenEXR's "zip" (its
// byte reordering and predictor, then deflate, by libdeflate at its fastest
// level), the data window the whole display window unless the pixels are a
// part of a larger image. The values go out as they are, out-of-range ones
// too. The blocks are compressed on the threads the process allows, each
// block on its own, so the file does not depend on the thread count.
#ifndef HOSTSIM_IO_EXR_ENCODER_H
#define HOSTSIM_IO_EXR_ENCODER_H

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace hostsim {

class ExrEncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How the pixels are stored and where they stand.
struct ExrLayout {
    bool half = false; // 16-bit half floats instead of 32-bit floats
    // The pixels as a window of a larger image (a part of a still): its
    // size and the pixels' place in it. A zero size: the pixels are the image.
    int fullWidth = 0, fullHeight = 0, x = 0, y = 0;
    std::vector<std::pair<std::string, std::string>> attributes; // string attributes
};

// The file's bytes for `width` x `height` RGBA pixels, rows from the top.
// Throws ExrEncodeError for what the format cannot hold, std::bad_alloc
// when memory runs out.
std::vector<unsigned char> encodeExr(int width, int height, const float *rgba,
                                     const ExrLayout &layout = {});

} // namespace hostsim

#endif
