// Float RGBA images as OpenEXR files, through OpenEXR's own library:
// channels R, G, B, A of 32-bit floats, scanlines in blocks of 16 deflated
// ("zip"), the data window the whole display window. The values go out as
// they are, out-of-range ones too.
#ifndef HOSTSIM_IO_EXR_ENCODER_H
#define HOSTSIM_IO_EXR_ENCODER_H

#include <stdexcept>
#include <vector>

namespace hostsim {

class ExrEncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file's bytes for `width` x `height` RGBA pixels, rows from the top.
// OpenEXR compresses the blocks on as many threads as the process allows.
// Throws ExrEncodeError with the library's reason, std::bad_alloc when
// memory runs out.
std::vector<unsigned char> encodeExr(int width, int height, const float *rgba);

} // namespace hostsim

#endif
