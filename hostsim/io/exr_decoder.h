// Reads back the RGBA OpenEXR files that the image writer makes, through
// OpenEXR's own library: the samples as floats, whether they were stored as
// halves, the data window's place in the display window, and the string
// attributes. For joining the parts of a still, whose files keep their place
// this way.
#ifndef HOSTSIM_IO_EXR_DECODER_H
#define HOSTSIM_IO_EXR_DECODER_H

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostsim {

class ExrDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ExrImage {
    int fullWidth = 0, fullHeight = 0; // the display window, from 0, 0
    int x = 0, y = 0, width = 0, height = 0; // the data window in it
    bool half = false;
    std::vector<float> rgba; // width * height pixels, rows from the top
    std::map<std::string, std::string> attributes;
};

// Decodes a file's bytes. Throws ExrDecodeError with the library's reason,
// or when the file is not RGBA of one sample type with a display window
// from 0, 0; std::bad_alloc when memory runs out.
ExrImage decodeExr(const std::string &bytes);

} // namespace hostsim

#endif
