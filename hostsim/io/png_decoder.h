// The host's reader of PNG files, on libpng, and the only one: libpng's
// verdict on a PNG is final, and its message is what the user is told.
// Reading PNGs here means a render of PNG textures (normal maps above all)
// never loads the image module and OpenImageIO's hundreds of libraries.
//
// What it gives: a palette becomes RGB, a tRNS chunk an alpha channel, grey
// of 1, 2 or 4 bits is scaled up to 8, interlaced rows are put in place,
// samples keep the file's 8 or 16 bits, and no chunk changes a value
// (gamma, sRGB and colour profiles are left alone, alpha is not multiplied
// in).
//
// What it spends: every ancillary chunk but tRNS is passed over unread (its
// CRC still checked), so no text, palette suggestion or profile is held or
// inflated; no chunk may claim more bytes than the file holds; and every
// allocation libpng makes (its state, zlib's, the row buffers) counts
// against a limit the caller sets, so that a file cannot make a read take
// more memory than the scene's image budget leaves.
#ifndef HOSTSIM_IO_PNG_DECODER_H
#define HOSTSIM_IO_PNG_DECODER_H

#include <cstddef>
#include <cstdint>
#include <limits>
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

// The eight bytes every PNG starts with.
constexpr std::size_t kPngSignatureSize = 8;
bool isPngSignature(const unsigned char *head, std::size_t size);

class PngDecoder {
public:
    static constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

    // `memoryLimit` bounds what libpng's own allocations may take together.
    explicit PngDecoder(std::uint64_t memoryLimit = kNoLimit);
    ~PngDecoder();
    PngDecoder(const PngDecoder &) = delete;
    PngDecoder &operator=(const PngDecoder &) = delete;

    // Opens a file, or bytes in memory that outlive the decoder, and reads
    // every chunk up to the image data. False, with message() saying why,
    // when it is no PNG or libpng finds it damaged.
    bool open(const std::string &filename);
    bool open(const unsigned char *data, std::size_t size);

    const PngHeader &header() const { return header_; }

    // A new bound for libpng's allocations from here on (for the decoding,
    // once the caller has counted the samples' own buffer).
    void setMemoryLimit(std::uint64_t bytes);

    // Decodes every row, row 0 at the top, into `samples`: width * height *
    // channels samples of the header's depth (16-bit samples in the
    // machine's order), then reads the chunks after the image data to the
    // end. False, with `samples` in any state and message() saying why,
    // when libpng finds damage. Once only, after a successful open().
    bool decode(void *samples);

    // Why open() or decode() answered false: libpng's message, or the
    // reader's own for a file that ends too soon.
    const std::string &message() const { return message_; }
    // Whether that was for the memory limit alone.
    bool outOfMemoryLimit() const;

    struct Reader; // libpng's state, the bytes' source and the memory count

private:
    bool start(std::uint64_t sourceSize);
    bool failed();

    std::unique_ptr<Reader> reader_;
    PngHeader header_;
    std::string message_;
};

} // namespace hostsim

#endif
