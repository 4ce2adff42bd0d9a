// The host's own PNG reader, on libpng: the common PNG textures (normal maps
// above all) are read without loading the image module and OpenImageIO's
// hundreds of libraries, which would cost a textured render most of its
// start. It gives what the module gives for the same file, sample for
// sample: a palette becomes RGB, a tRNS chunk an alpha channel, grey of 1,
// 2 or 4 bits is scaled up to 8, interlaced rows are put in place, samples
// keep the file's 8 or 16 bits, and no chunk changes a value (gamma, sRGB
// and colour profiles are left alone, alpha is not multiplied in).
//
// It refuses rather than guesses: a file that is not a PNG, or any damage
// that libpng reports, makes open() or decode() answer false, and the
// caller then leaves the file to the image module, whose verdict and words
// stand.
#ifndef HOSTSIM_IO_PNG_DECODER_H
#define HOSTSIM_IO_PNG_DECODER_H

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace hostsim {

// What a PNG holds once its palette and transparency are expanded.
struct PngHeader {
    int width = 0;
    int height = 0;
    int channels = 0;      // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    int bitsPerSample = 0; // 8 or 16
    int alphaChannel = -1; // 1 or 3 when there is alpha
};

// Whether the file's first bytes are a PNG signature and an IHDR chunk of a
// kind this reader decodes (33 bytes are enough to tell: the signature,
// IHDR's length and type, its 13 bytes and their CRC). libpng checks the
// CRC and the sizes when it opens the file.
bool pngReadByHost(const unsigned char *head, std::size_t size);

class PngDecoder {
public:
    PngDecoder();
    ~PngDecoder();
    PngDecoder(const PngDecoder &) = delete;
    PngDecoder &operator=(const PngDecoder &) = delete;

    // Opens a file, or bytes in memory that outlive the decoder, and reads
    // every chunk up to the image data. False when it is no PNG this reader
    // decodes, or libpng finds it damaged.
    bool open(const std::string &filename);
    bool open(const unsigned char *data, std::size_t size);

    const PngHeader &header() const { return header_; }

    // Decodes every row, row 0 at the top, into `samples`: width * height *
    // channels samples of the header's depth (16-bit samples in the
    // machine's order), then reads the chunks after the image data to the
    // end. False, with `samples` in any state, when libpng finds damage.
    // Once only, after a successful open().
    bool decode(void *samples);

    struct Reader; // libpng's state and the bytes' source

private:
    bool start();

    std::unique_ptr<Reader> reader_;
    PngHeader header_;
};

} // namespace hostsim

#endif
