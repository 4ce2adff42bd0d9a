#include "hostsim/io/exr_encoder.h"

#include <Imath/half.h>
#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "hostsim/base/parallel.h"
#include "hostsim/base/thread_limit.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the samples are copied as OpenEXR stores them, little-endian");

namespace hostsim {

namespace {

// OpenEXR's "zip" compression: blocks of 16 scanlines, each deflated as one
// zlib stream after OpenEXR's reordering and predictor.
constexpr int kLinesPerBlock = 16;
constexpr unsigned char kZipCompression = 3;
constexpr std::int32_t kHalfType = 1, kFloatType = 2;
// The fastest level: about OpenEXR's default file size (libdeflate's level 1
// deflates better than zlib's), in a fraction of zlib's time.
constexpr int kDeflateLevel = 1;

// The file's bytes as OpenEXR lays them out: little-endian numbers.
class Bytes {
public:
    explicit Bytes(std::vector<unsigned char> &out) : out_(out) {}
    void raw(const void *p, std::size_t n) {
        const auto *b = static_cast<const unsigned char *>(p);
        out_.insert(out_.end(), b, b + n);
    }
    void i32(std::int32_t v) { raw(&v, 4); }
    void u64(std::uint64_t v) { raw(&v, 8); }
    void f32(float v) { raw(&v, 4); }
    void text(const std::string &s) { raw(s.c_str(), s.size() + 1); } // with its NUL

private:
    std::vector<unsigned char> &out_;
};

// The header: every attribute that OpenEXR requires of a scanline file,
// and the caller's strings, in the order of their names.
void putHeader(std::vector<unsigned char> &file, int width, int height, const ExrLayout &layout) {
    Bytes out(file);
    out.i32(20000630); // the magic number
    bool longNames = false;
    for (const auto &a : layout.attributes)
        longNames = longNames || a.first.size() > 31;
    out.i32(2 | (longNames ? 0x400 : 0)); // version 2, single-part scanlines
    const bool part = layout.fullWidth > 0 && layout.fullHeight > 0;
    const int x0 = part ? layout.x : 0, y0 = part ? layout.y : 0;
    const int fullW = part ? layout.fullWidth : width, fullH = part ? layout.fullHeight : height;

    std::map<std::string, std::pair<std::string, std::vector<unsigned char>>> attributes;
    const auto add = [&](const std::string &name, const std::string &type, auto &&fill) {
        std::vector<unsigned char> value;
        Bytes v(value);
        fill(v);
        attributes[name] = {type, std::move(value)};
    };
    add("channels", "chlist", [&](Bytes &v) {
        for (const char *name : {"A", "B", "G", "R"}) {
            v.text(name);
            v.i32(layout.half ? kHalfType : kFloatType);
            const unsigned char linearAndReserved[4] = {0, 0, 0, 0};
            v.raw(linearAndReserved, 4);
            v.i32(1); // x sampling
            v.i32(1); // y sampling
        }
        v.raw("", 1);
    });
    add("compression", "compression", [&](Bytes &v) { v.raw(&kZipCompression, 1); });
    add("dataWindow", "box2i", [&](Bytes &v) {
        v.i32(x0);
        v.i32(y0);
        v.i32(x0 + width - 1);
        v.i32(y0 + height - 1);
    });
    add("displayWindow", "box2i", [&](Bytes &v) {
        v.i32(0);
        v.i32(0);
        v.i32(fullW - 1);
        v.i32(fullH - 1);
    });
    add("lineOrder", "lineOrder", [&](Bytes &v) { v.raw("", 1); }); // increasing y
    add("pixelAspectRatio", "float", [&](Bytes &v) { v.f32(1.0f); });
    add("screenWindowCenter", "v2f", [&](Bytes &v) {
        v.f32(0.0f);
        v.f32(0.0f);
    });
    add("screenWindowWidth", "float", [&](Bytes &v) { v.f32(1.0f); });
    for (const auto &[name, value] : layout.attributes) {
        if (name.empty() || name.size() > 255 || name.find('\0') != std::string::npos ||
            attributes.count(name))
            throw ExrEncodeError("an attribute needs a name of its own of 1 to 255 bytes");
        const std::string &text = value; // a structured binding cannot be captured in C++17
        add(name, "string", [&](Bytes &v) { v.raw(text.data(), text.size()); });
    }
    for (const auto &[name, typed] : attributes) {
        out.text(name);
        out.text(typed.first);
        out.i32(static_cast<std::int32_t>(typed.second.size()));
        out.raw(typed.second.data(), typed.second.size());
    }
    out.raw("", 1); // the header's end
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};

// Calls put(sample bytes) for each sample of a block as OpenEXR stores it:
// scanline by scanline, the channels apart in the order of their names (A,
// B, G, R), little-endian halves or floats.
template <typename Put>
void blockSamples(const float *rgba, int width, int firstLine, int lines, bool half, Put &&put) {
    for (int l = 0; l < lines; ++l) {
        const float *row = rgba + static_cast<std::size_t>(firstLine + l) * width * 4;
        for (const int c : {3, 2, 1, 0})
            for (int x = 0; x < width; ++x) {
                unsigned char bytes[4];
                if (half) {
                    const std::uint16_t bits = Imath::half(row[4 * x + c]).bits();
                    std::memcpy(bytes, &bits, 2);
                } else {
                    std::memcpy(bytes, &row[4 * x + c], 4);
                }
                put(bytes);
            }
    }
}

// One block's stored data: its samples reordered and predicted as OpenEXR
// does before deflating (the bytes at even offsets first, then those at odd
// offsets; then each byte as its difference from the one before, plus 128),
// and deflated; or the samples as they are when deflating does not shrink
// them. `shuffled` and `predicted` are the caller's, kept between blocks.
std::vector<unsigned char> encodeBlock(const float *rgba, int width, int firstLine, int lines,
                                       bool half, libdeflate_compressor *compressor,
                                       std::vector<unsigned char> &shuffled,
                                       std::vector<unsigned char> &predicted) {
    const std::size_t sample = half ? 2 : 4;
    const std::size_t rawSize = static_cast<std::size_t>(width) * 4 * sample * lines;
    // Every sample starts at an even offset: its bytes 0 and 2 go to the
    // even half, 1 and 3 to the odd one.
    shuffled.resize(rawSize);
    unsigned char *even = shuffled.data(), *odd = shuffled.data() + rawSize / 2;
    if (half)
        blockSamples(rgba, width, firstLine, lines, true, [&](const unsigned char *b) {
            *even++ = b[0];
            *odd++ = b[1];
        });
    else
        for (int l = 0; l < lines; ++l) {
            const float *row = rgba + static_cast<std::size_t>(firstLine + l) * width * 4;
            for (int c = 3; c >= 0; --c) {
                for (int x = 0; x < width; ++x) {
                    std::uint32_t v;
                    std::memcpy(&v, &row[4 * x + c], 4);
                    const auto evenPair = static_cast<std::uint16_t>((v & 0xffu) |
                                                                     ((v >> 8) & 0xff00u));
                    const auto oddPair = static_cast<std::uint16_t>(((v >> 8) & 0xffu) |
                                                                    ((v >> 16) & 0xff00u));
                    std::memcpy(even + 2 * x, &evenPair, 2);
                    std::memcpy(odd + 2 * x, &oddPair, 2);
                }
                even += 2 * static_cast<std::size_t>(width);
                odd += 2 * static_cast<std::size_t>(width);
            }
        }
    predicted.resize(rawSize);
    predicted[0] = shuffled[0];
    for (std::size_t i = 1; i < rawSize; ++i)
        predicted[i] = static_cast<unsigned char>(shuffled[i] - shuffled[i - 1] + 128);
    // Deflated into the room left after the predicted bytes, so that no
    // block's buffer is made and cleared at the bound's size.
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, rawSize);
    predicted.resize(rawSize + bound);
    unsigned char *deflated = predicted.data() + rawSize;
    const std::size_t size =
        libdeflate_zlib_compress(compressor, predicted.data(), rawSize, deflated, bound);
    if (size > 0 && size < rawSize)
        return std::vector<unsigned char>(deflated, deflated + size);
    std::vector<unsigned char> plain;
    plain.reserve(rawSize);
    blockSamples(rgba, width, firstLine, lines, half,
                 [&](const unsigned char *b) { plain.insert(plain.end(), b, b + sample); });
    return plain;
}

} // namespace

std::vector<unsigned char> encodeExr(int width, int height, const float *rgba,
                                     const ExrLayout &layout) {
    const bool part = layout.fullWidth > 0 && layout.fullHeight > 0;
    if (width <= 0 || height <= 0)
        throw ExrEncodeError("an image of no pixels has no data window");
    if (part && (layout.x < 0 || layout.y < 0 || layout.x + width > layout.fullWidth ||
                 layout.y + height > layout.fullHeight))
        throw ExrEncodeError("the data window lies outside the display window");
    if (static_cast<std::uint64_t>(width) * 4 * 4 * kLinesPerBlock > 0x7fffffffu)
        throw ExrEncodeError("a block of scanlines this wide does not fit in a chunk");

    const int blocks = (height + kLinesPerBlock - 1) / kLinesPerBlock;
    std::vector<std::vector<unsigned char>> stored(static_cast<std::size_t>(blocks));
    std::atomic<bool> outOfMemory{false};
    parallelChunks(static_cast<std::size_t>(blocks), 1, threadLimit(),
                   [&](std::size_t begin, std::size_t end) {
                       try {
                           std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
                               libdeflate_alloc_compressor(kDeflateLevel));
                           if (!compressor)
                               throw std::bad_alloc();
                           std::vector<unsigned char> shuffled, predicted;
                           for (std::size_t b = begin; b != end; ++b) {
                               const int first = static_cast<int>(b) * kLinesPerBlock;
                               stored[b] = encodeBlock(
                                   rgba, width, first, std::min(kLinesPerBlock, height - first),
                                   layout.half, compressor.get(), shuffled, predicted);
                           }
                       } catch (const std::bad_alloc &) {
                           outOfMemory = true;
                       }
                   });
    if (outOfMemory)
        throw std::bad_alloc();

    std::vector<unsigned char> file;
    std::size_t total = 4096 + 8 * static_cast<std::size_t>(blocks);
    for (const auto &s : stored)
        total += 8 + s.size();
    file.reserve(total);
    putHeader(file, width, height, layout);
    // The offset table: where each block's chunk begins in the file.
    std::uint64_t offset = file.size() + 8 * static_cast<std::size_t>(blocks);
    Bytes out(file);
    for (const auto &s : stored) {
        out.u64(offset);
        offset += 8 + s.size();
    }
    const int y0 = part ? layout.y : 0;
    for (int b = 0; b < blocks; ++b) {
        const auto &s = stored[static_cast<std::size_t>(b)];
        out.i32(y0 + b * kLinesPerBlock);
        out.i32(static_cast<std::int32_t>(s.size()));
        out.raw(s.data(), s.size());
    }
    return file;
}

} // namespace hostsim
