// PNG files of RGBA rows, 8 or 16 bits per sample, deflated on several
// threads. The rows are split into bands; each band is filtered and
// deflated on its own into a piece of one zlib stream (every piece but the
// last ends on a byte boundary with a sync flush, and the stream's Adler-32
// is combined from the pieces'), so a reader sees one ordinary image. A
// band's first row is filtered against the row above it, as in a serial
// encoder, so only the deflate's matches across a band's start are lost.
#ifndef HOSTSIM_IO_PNG_ENCODER_H
#define HOSTSIM_IO_PNG_ENCODER_H

#include <functional>
#include <stdexcept>
#include <vector>

namespace hostsim {

// How hard PNG output is compressed. Fast, the default, deflates at the
// lowest level after the "up" filter, which on rendered images and normal
// maps gives files about the size of the libraries' default in a fraction of
// the time; Smallest deflates at the highest level, 8-bit rows after the
// filter that suits each row best and 16-bit ones after "up" (see
// settingsFor). Both are lossless: the pixels are the same.
enum class PngCompression { Fast, Smallest };

class PngEncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A chunk written after the header and before the image data (the colour
// chunks: hostsim/io/colour_encoding.h).
struct PngChunk {
    char type[4] = {0, 0, 0, 0};
    std::vector<unsigned char> data;
};

struct PngRows {
    int width = 0, height = 0;
    int bitsPerSample = 8; // 8 or 16
    // Writes row y (0 at the top) as the file stores it: RGBA, alpha not
    // multiplied in, 16-bit samples big-endian; width * 4 samples. Called
    // from several threads at once, and for some rows twice.
    std::function<void(int y, unsigned char *out)> row;
    std::vector<PngChunk> chunks; // after IHDR, in this order
};

// The file's bytes. `bands` 0 picks a split by the image's size alone, so
// the file does not depend on the thread count; a count given is raised
// where a band would not fit in one chunk. The bands are shared among the
// threads the process allows. Throws PngEncodeError for a size PNG
// cannot hold and std::bad_alloc when memory runs out.
std::vector<unsigned char> encodePng(const PngRows &rows, PngCompression compression,
                                     int bands = 0);

} // namespace hostsim

#endif
