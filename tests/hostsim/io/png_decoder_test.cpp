// The host's own PNG reader against the image module (OpenImageIO): for
// every kind of PNG it takes, the same image, field for field and sample for
// sample; for damaged files, the same verdict and the same words, whichever
// reader gave up first.
#include "hostsim/io/image_file.h"
#include "hostsim/io/png_decoder.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "hostsim/scene/image.h"

#if defined(__SANITIZE_ADDRESS__)
#define ONDLE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ONDLE_LEAK_CHECKED 1
#endif
#endif
#ifdef ONDLE_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

using namespace hostsim;

namespace {

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string chunk(const std::string &type, const std::string &data) {
    const std::string body = type + data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size())));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc);
}

std::string deflated(const std::string &raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &size,
             reinterpret_cast<const Bytef *>(raw.data()), static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

// A PNG made sample by sample, so that every kind the format allows can be
// written, interlaced or not, with any chunks around its image data.
struct PngRecipe {
    int width = 13, height = 11; // odd sizes leave Adam7 passes partly empty
    int depth = 8;
    int colorType = 2;
    bool interlaced = false;
    std::string before;     // chunks between IHDR and IDAT
    std::string after;      // chunks between IDAT and IEND
    int idatPieces = 1;     // the image data split over this many IDAT chunks
    int paletteSize = 0;    // the PLTE's entries (palette kinds)
    std::uint32_t seed = 1; // picks the samples
    unsigned values = 0;    // samples drawn from [0, values); 0: the depth's every value
};

int samplesPerPixel(int colorType) {
    return colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
}

// Filter-type-0 scanlines of the pixels in (x0 + i * dx, y0 + j * dy).
std::string scanlines(const PngRecipe &s, const std::vector<unsigned> &samples, int x0, int y0,
                      int dx, int dy) {
    const int n = samplesPerPixel(s.colorType);
    std::string out;
    for (int y = y0; y < s.height; y += dy) {
        if (x0 >= s.width)
            break;
        out += '\0';
        unsigned acc = 0;
        int bits = 0;
        for (int x = x0; x < s.width; x += dx)
            for (int c = 0; c < n; ++c) {
                const unsigned v = samples[(static_cast<size_t>(y) * s.width + x) * n + c];
                if (s.depth == 16) {
                    out += static_cast<char>(v >> 8);
                    out += static_cast<char>(v);
                    continue;
                }
                acc = (acc << s.depth) | v;
                bits += s.depth;
                if (bits == 8) {
                    out += static_cast<char>(acc);
                    acc = 0;
                    bits = 0;
                }
            }
        if (bits > 0)
            out += static_cast<char>(acc << (8 - bits));
    }
    return out;
}

std::string makePng(const PngRecipe &s) {
    const int n = samplesPerPixel(s.colorType);
    const unsigned top = s.values           ? s.values
                         : s.colorType == 3 ? static_cast<unsigned>(s.paletteSize)
                         : s.depth == 16    ? 65536u
                                            : 1u << s.depth;
    std::vector<unsigned> samples(static_cast<size_t>(s.width) * s.height * n);
    std::uint32_t state = s.seed;
    for (unsigned &v : samples) {
        state = state * 1664525u + 1013904223u;
        v = (state >> 8) % top;
    }
    std::string raw;
    if (!s.interlaced)
        raw = scanlines(s, samples, 0, 0, 1, 1);
    else {
        const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto &p : passes)
            raw += scanlines(s, samples, p[0], p[1], p[2], p[3]);
    }
    std::string ihdr =
        be32(static_cast<std::uint32_t>(s.width)) + be32(static_cast<std::uint32_t>(s.height));
    ihdr += {static_cast<char>(s.depth), static_cast<char>(s.colorType), 0, 0,
             static_cast<char>(s.interlaced ? 1 : 0)};
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr);
    if (s.colorType == 3) {
        std::string plte;
        for (int i = 0; i < s.paletteSize * 3; ++i)
            plte += static_cast<char>(i * 37 + 11);
        png += chunk("PLTE", plte);
    }
    png += s.before;
    const std::string z = deflated(raw);
    const size_t piece = z.size() / static_cast<size_t>(s.idatPieces) + 1;
    for (size_t at = 0; at < z.size(); at += piece)
        png += chunk("IDAT", z.substr(at, piece));
    return png + s.after + chunk("IEND", "");
}

std::string tempFile(const std::string &name) {
    return ::testing::TempDir() + "/" + std::to_string(::getpid()) + "_" + name;
}

std::string writeFile(const std::string &name, const std::string &bytes) {
    const std::string file = tempFile(name);
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

void expectSameImage(const Image &host, const Image &library) {
    EXPECT_EQ(host.width, library.width);
    EXPECT_EQ(host.height, library.height);
    EXPECT_EQ(host.channels, library.channels);
    EXPECT_EQ(host.color, library.color);
    EXPECT_EQ(host.rgbaChannel, library.rgbaChannel);
    EXPECT_EQ(host.name, library.name);
    EXPECT_EQ(host.filename, library.filename);
    EXPECT_TRUE(host.pixels.empty() && library.pixels.empty());
    EXPECT_EQ(host.pixels8.size(), library.pixels8.size());
    EXPECT_EQ(host.pixels16.size(), library.pixels16.size());
    EXPECT_TRUE(host.pixels8 == library.pixels8) << "8-bit samples differ";
    EXPECT_TRUE(host.pixels16 == library.pixels16) << "16-bit samples differ";
}

std::string transparency(int colorType) {
    if (colorType == 3)
        return chunk("tRNS", std::string("\x00\x80\xff\x07", 4));
    // The key colour (1, or 1, 0, 1) is among the pixels of values below 2.
    const std::string one = be32(1).substr(2), zero = be32(0).substr(2);
    return chunk("tRNS", colorType == 0 ? one : one + zero + one);
}

// OpenImageIO's PNG reader leaks a string on every truncated file (see
// sanitizers/lsan.supp); the leak check ignores what is allocated while one
// of these lives. Our own reader's leaks are checked outside it.
struct ImageModuleLeaksIgnored {
    ImageModuleLeaksIgnored() {
#ifdef ONDLE_LEAK_CHECKED
        __lsan_disable();
#endif
    }
    ~ImageModuleLeaksIgnored() {
#ifdef ONDLE_LEAK_CHECKED
        __lsan_enable();
#endif
    }
};

// What the host's reader alone made of a file: whether it opened it and
// whether it decoded every row.
struct OwnRead {
    bool opened = false;
    bool decoded = false;
};

OwnRead readWithOwnDecoder(const std::string &file) {
    OwnRead result;
    PngDecoder own;
    result.opened = own.open(file);
    if (result.opened) {
        // Room for 16-bit samples holds 8-bit ones too.
        std::vector<std::uint16_t> scratch(static_cast<size_t>(own.header().width) *
                                           own.header().height * own.header().channels);
        result.decoded = own.decode(scratch.data());
    }
    return result;
}

} // namespace

TEST(PngDecoder, EveryKindItTakesReadsAsTheImageModuleReadsIt) {
    struct Case {
        const char *name;
        std::function<void(PngRecipe &)> make;
    };
    std::vector<Case> cases;
    const int greyDepths[] = {1, 2, 4, 8, 16};
    for (int depth : greyDepths)
        for (bool trns : {false, true})
            cases.push_back({"grey", [=](PngRecipe &s) {
                                 s.colorType = 0;
                                 s.depth = depth;
                                 if (trns) {
                                     s.before = transparency(0);
                                     s.values = 2;
                                 }
                             }});
    for (int depth : {1, 2, 4, 8})
        for (int entries : {1 << depth > 256 ? 256 : 1 << depth, 3})
            for (bool trns : {false, true})
                cases.push_back({"palette", [=](PngRecipe &s) {
                                     s.colorType = 3;
                                     s.depth = depth;
                                     s.paletteSize = entries;
                                     if (trns)
                                         s.before = transparency(3);
                                 }});
    for (int type : {2, 4, 6})
        for (int depth : {8, 16})
            for (bool trns : {false, true}) {
                if (trns && type != 2)
                    continue;
                cases.push_back({"colour or alpha", [=](PngRecipe &s) {
                                     s.colorType = type;
                                     s.depth = depth;
                                     if (trns) {
                                         s.before = transparency(2);
                                         s.values = 2;
                                     }
                                 }});
            }
    // Interlaced, of sizes whose passes are partly or wholly empty.
    for (int type : {0, 2, 3, 4, 6})
        for (int size : {1, 3, 13})
            cases.push_back({"interlaced", [=](PngRecipe &s) {
                                 s.colorType = type;
                                 s.depth = type == 0 ? 2 : type == 3 ? 4 : type == 6 ? 8 : 16;
                                 s.paletteSize = 16;
                                 s.width = size;
                                 s.height = size + 4;
                                 s.interlaced = true;
                             }});
    // Colour chunks change no value; other chunks, and image data in many
    // pieces, change nothing either.
    const std::string iccp =
        chunk("iCCP", std::string("profile\0\0", 9) + deflated("not a profile"));
    const std::vector<std::string> ancillary = {
        chunk("gAMA", be32(45455)),
        chunk("gAMA", be32(100000)) + chunk("cHRM", std::string(32, '\x01')),
        chunk("sRGB", std::string(1, '\0')),
        iccp,
        chunk("sBIT", std::string("\x05\x06\x05\x04", 4)),
        chunk("bKGD", std::string("\x00\x10\x00\x20\x00\x30", 6)) +
            chunk("pHYs", std::string(9, '\x01')) + chunk("tEXt", std::string("Title\0map", 9)),
    };
    for (const std::string &before : ancillary)
        for (int depth : {8, 16})
            cases.push_back({"with colour chunks", [=](PngRecipe &s) {
                                 s.colorType = 6;
                                 s.depth = depth;
                                 s.before = before;
                             }});
    cases.push_back({"chunks after the image data, data in pieces", [](PngRecipe &s) {
                         s.width = 64;
                         s.height = 40;
                         s.idatPieces = 7;
                         s.after = chunk("tEXt", std::string("Comment\0after", 13));
                     }});

    std::uint32_t seed = 1;
    for (const Case &c : cases) {
        PngRecipe recipe;
        recipe.seed = seed++;
        c.make(recipe);
        SCOPED_TRACE(std::string(c.name) + ": colour type " + std::to_string(recipe.colorType) +
                     ", depth " + std::to_string(recipe.depth) + ", seed " +
                     std::to_string(recipe.seed));
        const std::string bytes = makePng(recipe);
        const std::string file = writeFile("kind.png", bytes);
        // Read by the host's reader, not left to the module.
        const OwnRead own = readWithOwnDecoder(file);
        ASSERT_TRUE(own.opened);
        EXPECT_TRUE(own.decoded);
        Image host, library;
        std::string whyHost, whyLibrary;
        ASSERT_TRUE(readImageFile(file, host, ~std::uint64_t(0), &whyHost));
        ASSERT_TRUE(readImageFile(file, library, ~std::uint64_t(0), &whyLibrary, nullptr,
                                  ImageReaders::LibraryOnly))
            << whyLibrary;
        expectSameImage(host, library);
        std::remove(file.c_str());
    }
}

// A damaged file is told as it was before the host read PNGs itself: the
// same verdict, the same words, nothing half-read.
TEST(PngDecoder, DamagedFilesGetTheImageModulesVerdict) {
    PngRecipe plain;
    plain.width = 40;
    plain.height = 30;
    plain.colorType = 6;
    const std::string good = makePng(plain);
    const size_t idat = good.find("IDAT") - 4;
    const size_t iend = good.size() - 12;
    const auto flipped = [&](size_t at) {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x5a);
        return bad;
    };
    PngRecipe palette = plain;
    palette.colorType = 3;
    palette.depth = 8;
    palette.paletteSize = 200;
    std::string noPalette = makePng(palette);
    noPalette.erase(noPalette.find("PLTE") - 4, 12 + 600);
    PngRecipe outOfPalette = palette;
    outOfPalette.paletteSize = 256; // samples up to 255 against a palette of 4
    std::string shortPalette = makePng(outOfPalette);
    shortPalette.replace(shortPalette.find("PLTE") - 4, 12 + 768,
                         chunk("PLTE", std::string(12, '\x40')));
    // IHDR's width or height set to `value`, its CRC made again.
    const auto withSize = [](std::string png, size_t field, std::uint32_t value) {
        png.replace(16 + field * 4, 4, be32(value));
        const auto crc = crc32(0, reinterpret_cast<const Bytef *>(&png[12]), 17);
        png.replace(29, 4, be32(static_cast<std::uint32_t>(crc)));
        return png;
    };
    PngRecipe rows = plain;
    rows.height = 20;
    const std::string tooFewRows = withSize(makePng(rows), 1, 30);
    PngRecipe wide = plain;
    wide.width = 41;
    const std::string tooMuchData = withSize(makePng(wide), 0, 40);
    std::string badFilter = good;
    {
        // A scanline whose filter byte names no filter, in stored deflate.
        std::string raw(static_cast<size_t>(1 + 40 * 4) * 30, '\0');
        raw[(1 + 40 * 4) * 7] = 9;
        const std::string z = deflated(raw);
        badFilter = good.substr(0, idat) + chunk("IDAT", z) + chunk("IEND", "");
    }

    const std::vector<std::pair<const char *, std::string>> cases = {
        {"cut inside the image data", good.substr(0, idat + 8 + (iend - idat) / 2)},
        {"cut before IEND", good.substr(0, iend)},
        {"cut inside the header", good.substr(0, 30)},
        {"IHDR's CRC wrong", flipped(29)},
        {"IDAT's CRC wrong", flipped(iend - 1)},
        {"deflate stream damaged", flipped(idat + 8 + 20)},
        {"an ancillary chunk's CRC wrong", good.substr(0, idat) +
                                               chunk("tEXt", std::string("a\0b", 3)).substr(0, 11) +
                                               std::string(4, '\0') + good.substr(idat)},
        {"an unknown critical chunk",
         good.substr(0, idat) + chunk("CRIT", "x") + good.substr(idat)},
        {"garbage after IEND", good + "garbage"},
        {"zero width", withSize(good, 0, 0)},
        {"wider than libpng allows", withSize(good, 0, 2000000)},
        {"palette image without PLTE", noPalette},
        {"samples beyond the palette", shortPalette},
        {"too few rows", tooFewRows},
        {"too much image data", tooMuchData},
        {"a filter that does not exist", badFilter},
        {"the signature alone", good.substr(0, 8)},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::string file = writeFile("damaged.png", bytes);
        readWithOwnDecoder(file); // the host's reader alone, under the leak check
        Image host, library;
        std::string whyHost, whyLibrary;
        bool readHost = false, readLibrary = false;
        {
            const ImageModuleLeaksIgnored ignored;
            readHost = readImageFile(file, host, ~std::uint64_t(0), &whyHost);
            readLibrary = readImageFile(file, library, ~std::uint64_t(0), &whyLibrary, nullptr,
                                        ImageReaders::LibraryOnly);
        }
        EXPECT_EQ(readHost, readLibrary);
        EXPECT_EQ(whyHost, whyLibrary);
        expectSameImage(host, library);
        std::remove(file.c_str());
    }
}

// Bytes in memory (the fuzz target's way in) that end anywhere are refused
// without a read past their end.
TEST(PngDecoder, BytesCutAnywhereAreRefusedSafely) {
    PngRecipe s;
    s.width = 9;
    s.height = 7;
    s.interlaced = true;
    const std::string png = makePng(s);
    for (size_t size = 0; size < png.size(); ++size) {
        // A copy of exactly `size` bytes, so that the sanitizer sees any read beyond.
        std::vector<unsigned char> cut(png.begin(), png.begin() + static_cast<long>(size));
        PngDecoder decoder;
        if (!decoder.open(cut.data(), cut.size()))
            continue;
        std::vector<unsigned char> samples(9 * 7 * 3);
        EXPECT_FALSE(decoder.decode(samples.data())) << size;
    }
    PngDecoder whole;
    std::vector<unsigned char> bytes(png.begin(), png.end());
    ASSERT_TRUE(whole.open(bytes.data(), bytes.size()));
    std::vector<unsigned char> samples(9 * 7 * 3);
    EXPECT_TRUE(whole.decode(samples.data()));
}

// Text chunks say nothing of the pixels, and each may inflate to megabytes
// from a few kilobytes: a small file of many must not keep the reader
// inflating them (this one took some ten seconds when it did), and the
// pixels are those of the same file without them.
TEST(PngDecoder, CompressedTextChunksAreNotInflated) {
    const std::string text = deflated(std::string(7900000, 'x')); // near libpng's 8 MB a chunk
    PngRecipe plain;
    plain.width = 5;
    plain.height = 4;
    PngRecipe texts = plain;
    for (int i = 0; i < 150; ++i) {
        texts.before += chunk("zTXt", std::string("k\0\0", 3) + text);
        texts.after += chunk("iTXt", std::string("k\0\1\0\0\0", 6) + text);
    }
    std::vector<unsigned char> samples[2];
    const std::string files[2] = {makePng(plain), makePng(texts)};
    for (int f = 0; f < 2; ++f) {
        const std::vector<unsigned char> bytes(files[f].begin(), files[f].end());
        const auto start = std::chrono::steady_clock::now();
        PngDecoder decoder;
        ASSERT_TRUE(decoder.open(bytes.data(), bytes.size()));
        samples[f].resize(5 * 4 * 3);
        EXPECT_TRUE(decoder.decode(samples[f].data()));
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  2.0);
    }
    EXPECT_EQ(samples[0], samples[1]);
}
