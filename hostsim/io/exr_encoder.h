// Float RGBA images as OpenEXR files, through OpenEXR's own library:
// channels R, G, B, A of 32-bit floats (or 16-bit halves, rounded to the
// nearest), scanlines in blocks of 16 deflated ("zip"), the data window the
// whole display window unless the pixels are a part of a larger image. The
// values go out as they are, out-of-range ones too.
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
// OpenEXR compresses the blocks on as many threads as the process allows.
// Throws ExrEncodeError with the library's reason, std::bad_alloc when
// memory runs out.
std::vector<unsigned char> encodeExr(int width, int height, const float *rgba,
                                     const ExrLayout &layout = {});

} // namespace hostsim

#endif
