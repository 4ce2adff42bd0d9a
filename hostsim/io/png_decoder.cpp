#include "hostsim/io/png_decoder.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace hostsim {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t bigEndian32(const unsigned char *p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

bool littleEndian() {
    const std::uint16_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

} // namespace

bool pngReadByHost(const unsigned char *head, std::size_t size) {
    // The signature, then IHDR: length, type, width, height, depth, colour
    // type, compression, filter, interlace.
    if (size < 8 + 8 + 13 || std::memcmp(head, kSignature, 8) != 0)
        return false;
    const unsigned char *ihdr = head + 8;
    if (bigEndian32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0)
        return false;
    const unsigned char *field = ihdr + 8;
    const int depth = field[8], colorType = field[9];
    if (field[10] != 0 || field[11] != 0 || field[12] > 1)
        return false;
    switch (colorType) {
    case 0: // grey
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: // palette
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: // RGB
    case 4: // grey and alpha
    case 6: // RGBA
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

// libpng's state and where its bytes come from: a file, or memory.
struct PngDecoder::Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE *file = nullptr;
    const unsigned char *data = nullptr;
    std::size_t size = 0, at = 0;
    bool decoded = false;

    ~Reader() {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file)
            std::fclose(file);
    }
};

namespace {

// libpng's failures end in a jump back to the frame that called setjmp (the
// two functions below, whose locals need no destructor), never in a C++
// exception through its C frames.
void onError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Warnings (an ancillary chunk with a bad CRC, a benign error) are libpng's
// to weigh; nothing of them reaches the user, as with the image module.
void onWarning(png_structp, png_const_charp) {}

void onRead(png_structp png, png_bytep out, size_t n) {
    auto *source = static_cast<PngDecoder::Reader *>(png_get_io_ptr(png));
    if (source->file) {
        if (std::fread(out, 1, n, source->file) != n)
            png_error(png, "Read Error");
        return;
    }
    if (n > source->size - source->at)
        png_error(png, "Read Error");
    std::memcpy(out, source->data + source->at, n);
    source->at += n;
}

// Reads the chunks up to the image data and sets the expansions; false on
// any error. The header is filled only on success.
bool readInfo(PngDecoder::Reader &r, PngHeader &header) {
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    // Text says nothing of the pixels, and libpng would inflate every
    // compressed text chunk (each up to 8 MB from a few kilobytes): passed
    // over unread, a small file of many cannot keep the reader busy for
    // seconds. Their CRCs are still checked.
    static const png_byte kTextChunks[] = "tEXt\0zTXt\0iTXt";
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, kTextChunks, 3);
    png_read_info(r.png, r.info);
    const int colorType = png_get_color_type(r.png, r.info);
    const int depth = png_get_bit_depth(r.png, r.info);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(r.png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(r.png);
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(r.png);
    if (depth == 16 && littleEndian())
        png_set_swap(r.png);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    const int channels = png_get_channels(r.png, r.info);
    const int bits = png_get_bit_depth(r.png, r.info);
    const png_uint_32 width = png_get_image_width(r.png, r.info);
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    // libpng bounds both sides by its user limits (a million), well inside int.
    if (channels < 1 || channels > 4 || (bits != 8 && bits != 16) || width == 0 || height == 0 ||
        width > 0x7fffffffu || height > 0x7fffffffu)
        return false;
    if (png_get_rowbytes(r.png, r.info) !=
        static_cast<size_t>(width) * static_cast<size_t>(channels) * (bits / 8))
        return false;
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    header.channels = channels;
    header.bitsPerSample = bits;
    header.alphaChannel = channels == 2 || channels == 4 ? channels - 1 : -1;
    return true;
}

bool readRows(PngDecoder::Reader &r, png_bytepp rows) {
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_read_image(r.png, rows);
    png_read_end(r.png, nullptr);
    return true;
}

} // namespace

PngDecoder::PngDecoder() = default;
PngDecoder::~PngDecoder() = default;

bool PngDecoder::open(const std::string &filename) {
    reader_ = std::make_unique<Reader>();
    reader_->file = std::fopen(filename.c_str(), "rb");
    if (!reader_->file)
        return false;
    unsigned char head[33];
    if (std::fread(head, 1, sizeof head, reader_->file) != sizeof head ||
        !pngReadByHost(head, sizeof head) || std::fseek(reader_->file, 0, SEEK_SET) != 0)
        return false;
    return start();
}

bool PngDecoder::open(const unsigned char *data, std::size_t size) {
    reader_ = std::make_unique<Reader>();
    if (!pngReadByHost(data, size))
        return false;
    reader_->data = data;
    reader_->size = size;
    return start();
}

bool PngDecoder::start() {
    Reader &r = *reader_;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!r.png)
        return false;
    r.info = png_create_info_struct(r.png);
    if (!r.info)
        return false;
    png_set_read_fn(r.png, &r, onRead);
    return readInfo(r, header_);
}

bool PngDecoder::decode(void *samples) {
    if (!reader_ || !reader_->png || header_.width <= 0 || reader_->decoded)
        return false;
    reader_->decoded = true;
    const size_t rowBytes = static_cast<size_t>(header_.width) *
                            static_cast<size_t>(header_.channels) *
                            static_cast<size_t>(header_.bitsPerSample / 8);
    std::vector<png_bytep> rows(static_cast<size_t>(header_.height));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = static_cast<png_bytep>(samples) + y * rowBytes;
    return readRows(*reader_, rows.data());
}

} // namespace hostsim
