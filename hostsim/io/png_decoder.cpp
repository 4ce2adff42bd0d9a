#include "hostsim/io/png_decoder.h"

#include <png.h>

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace hostsim {

namespace {

constexpr unsigned char kSignature[kPngSignatureSize] = {0x89, 'P',  'N',  'G',
                                                         '\r', '\n', 0x1a, '\n'};

bool littleEndian() {
    const std::uint16_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

} // namespace

bool isPngSignature(const unsigned char *head, std::size_t size) {
    return size >= kPngSignatureSize && std::memcmp(head, kSignature, kPngSignatureSize) == 0;
}

// libpng's state, where its bytes come from (a file, or memory), and what
// its allocations have taken. Plain data only: libpng's errors jump over
// the frames that use it.
struct PngDecoder::Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE *file = nullptr;
    const unsigned char *data = nullptr;
    std::size_t size = 0, at = 0;
    bool decoded = false;
    std::uint64_t limit = kNoLimit, used = 0;
    bool overLimit = false;     // an allocation refused for the limit
    bool systemRefused = false; // an allocation the system refused
    char message[200] = {};

    ~Reader() {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file)
            std::fclose(file);
    }
};

namespace {

PngDecoder::Reader &readerOf(png_const_structrp png, png_voidp (*get)(png_const_structrp)) {
    return *static_cast<PngDecoder::Reader *>(get(png));
}

// libpng's failures end in a jump back to the frame that called setjmp
// (readInfo and readRows, whose locals need no destructor), never in a C++
// exception through its C frames.
void onError(png_structp png, png_const_charp message) {
    PngDecoder::Reader &r = readerOf(png, png_get_error_ptr);
    std::snprintf(r.message, sizeof r.message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

// Warnings (an ancillary chunk with a bad CRC, a benign error) are libpng's
// to weigh; nothing of them reaches the user.
void onWarning(png_structp, png_const_charp) {}

void onRead(png_structp png, png_bytep out, size_t n) {
    auto &r = readerOf(png, png_get_io_ptr);
    if (r.file ? std::fread(out, 1, n, r.file) != n : n > r.size - r.at)
        png_error(png, "the file ends before its image does");
    if (!r.file) {
        std::memcpy(out, r.data + r.at, n);
        r.at += n;
    }
}

// Each block carries its size in front, so that a free gives back what it
// took; the front is as large as the strictest alignment.
constexpr std::size_t kFront = alignof(std::max_align_t);

png_voidp allocate(png_structp png, png_alloc_size_t size) {
    auto &r = readerOf(png, png_get_mem_ptr);
    if (r.used > r.limit || size > r.limit - r.used || size > SIZE_MAX - kFront) {
        r.overLimit = true;
        return nullptr;
    }
    void *block = std::malloc(size + kFront);
    if (!block) {
        r.systemRefused = true;
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    r.used += size;
    return static_cast<unsigned char *>(block) + kFront;
}

void release(png_structp png, png_voidp p) {
    if (!p)
        return;
    auto &r = readerOf(png, png_get_mem_ptr);
    unsigned char *block = static_cast<unsigned char *>(p) - kFront;
    png_alloc_size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    r.used -= size;
    std::free(block);
}

// Reads the chunks up to the image data; false on any error. The header is
// filled only on success, from IHDR and tRNS as the expansions will make
// it; nothing is made for the rows yet, so that opening a file takes only
// libpng's state.
bool readInfo(PngDecoder::Reader &r, std::uint64_t sourceSize, PngHeader &header) {
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    // Every ancillary chunk but tRNS is passed over unread (tEXt and its
    // kin may inflate to megabytes, sPLT and iCCP may claim gigabytes, and
    // none changes a sample), and no chunk may claim more than the file
    // holds: a damaged length is refused before anything is made for it.
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(r.png, sourceSize > 0 ? sourceSize : 1);
    png_set_chunk_cache_max(r.png, 16);
    png_read_info(r.png, r.info);
    const int colorType = png_get_color_type(r.png, r.info);
    const int depth = png_get_bit_depth(r.png, r.info);
    const bool keyed = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    const png_uint_32 width = png_get_image_width(r.png, r.info);
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    // libpng has checked IHDR: a valid kind, both sides within its user
    // limits (a million), well inside int.
    const int channels = colorType == PNG_COLOR_TYPE_PALETTE ? 3 + keyed
                         : colorType == PNG_COLOR_TYPE_RGB   ? 3 + keyed
                         : colorType == PNG_COLOR_TYPE_GRAY  ? 1 + keyed
                         : colorType == PNG_COLOR_TYPE_GA    ? 2
                                                             : 4;
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    header.channels = channels;
    header.bitsPerSample = depth == 16 ? 16 : 8;
    header.alphaChannel = channels == 2 || channels == 4 ? channels - 1 : -1;
    return true;
}

// Sets the expansions that make the header's samples and checks that libpng
// agrees on the rows' size; false on any error.
bool startRows(PngDecoder::Reader &r, const PngHeader &header) {
    if (setjmp(png_jmpbuf(r.png)))
        return false;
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
    if (png_get_channels(r.png, r.info) != header.channels ||
        png_get_bit_depth(r.png, r.info) != header.bitsPerSample ||
        png_get_rowbytes(r.png, r.info) != static_cast<size_t>(header.width) *
                                                static_cast<size_t>(header.channels) *
                                                static_cast<size_t>(header.bitsPerSample / 8)) {
        std::snprintf(r.message, sizeof r.message, "a kind of PNG this reader does not take");
        return false;
    }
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

PngDecoder::PngDecoder(std::uint64_t memoryLimit) : reader_(std::make_unique<Reader>()) {
    reader_->limit = memoryLimit;
}

PngDecoder::~PngDecoder() = default;

void PngDecoder::setMemoryLimit(std::uint64_t bytes) {
    reader_->limit = bytes;
}

bool PngDecoder::outOfMemoryLimit() const {
    return reader_->overLimit;
}

bool PngDecoder::open(const std::string &filename) {
    Reader &r = *reader_;
    r.file = std::fopen(filename.c_str(), "rb");
    struct stat st {};
    if (!r.file || fstat(fileno(r.file), &st) != 0) {
        message_ = "cannot be opened";
        return false;
    }
    return start(static_cast<std::uint64_t>(st.st_size));
}

bool PngDecoder::open(const unsigned char *data, std::size_t size) {
    reader_->data = data;
    reader_->size = size;
    return start(size);
}

bool PngDecoder::start(std::uint64_t sourceSize) {
    Reader &r = *reader_;
    r.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &r, onError, onWarning, &r, allocate,
                                     release);
    if (!r.png) {
        // Only an allocation can fail here.
        if (r.systemRefused)
            throw std::bad_alloc();
        std::snprintf(r.message, sizeof r.message, "Out of Memory");
        return failed();
    }
    r.info = png_create_info_struct(r.png);
    if (!r.info) {
        std::snprintf(r.message, sizeof r.message, "Out of Memory");
        return failed();
    }
    png_set_read_fn(r.png, &r, onRead);
    return readInfo(r, sourceSize, header_) || failed();
}

// The failure just seen, as message(); a system without memory is no fault
// of the file.
bool PngDecoder::failed() {
    if (reader_->systemRefused)
        throw std::bad_alloc();
    message_ = reader_->message;
    return false;
}

bool PngDecoder::decode(void *samples) {
    Reader &r = *reader_;
    if (!r.png || header_.width <= 0 || r.decoded)
        return false;
    r.decoded = true;
    const size_t rowBytes = static_cast<size_t>(header_.width) *
                            static_cast<size_t>(header_.channels) *
                            static_cast<size_t>(header_.bitsPerSample / 8);
    std::vector<png_bytep> rows(static_cast<size_t>(header_.height));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = static_cast<png_bytep>(samples) + y * rowBytes;
    return (startRows(r, header_) && readRows(r, rows.data())) || failed();
}

} // namespace hostsim
