// The host's PNG reader, the only reader of PNGs: the common kinds decode
// to the samples their files were made from (expected values worked out
// here, from the format's rules, not by another reader); damaged files are
// refused with libpng's message and nothing half-read; no chunk can make a
// read take more memory than the file could hold or the budget leaves.
#include "hostsim/io/image_file.h"
#include "hostsim/io/png_decoder.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "hostsim/scene/image.h"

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

// The PNG's bytes; `drawn` gets the samples stored in it (palette indices
// for a palette image).
std::string makePng(const PngRecipe &s, std::vector<unsigned> *drawn = nullptr) {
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
    if (drawn)
        *drawn = samples;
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

// The transparency the cases add: a palette's first four entries' alphas,
// grey 1 or the RGB colour (1, 0, 1) as the key colour.
const unsigned char kPaletteAlpha[] = {0x00, 0x80, 0xff, 0x07};

std::string transparency(int colorType) {
    if (colorType == 3)
        return chunk("tRNS", std::string(reinterpret_cast<const char *>(kPaletteAlpha), 4));
    const std::string one = be32(1).substr(2), zero = be32(0).substr(2);
    return chunk("tRNS", colorType == 0 ? one : one + zero + one);
}

// What the format says the reader must give for the samples drawn: palette
// entries looked up (the recipe's PLTE holds byte 37 * i + 11 at i), the
// key colour made transparent, grey below 8 bits scaled to the full 8.
struct Expected {
    int channels = 0;
    std::vector<unsigned> samples;
};

Expected expectedOf(const PngRecipe &s, const std::vector<unsigned> &drawn, bool keyed) {
    const int n = samplesPerPixel(s.colorType);
    const size_t pixels = static_cast<size_t>(s.width) * s.height;
    const unsigned full = s.depth == 16 ? 65535u : 255u;
    Expected e;
    e.channels = s.colorType == 3 ? (keyed ? 4 : 3) : n + (keyed ? 1 : 0);
    for (size_t p = 0; p < pixels; ++p) {
        const unsigned *in = &drawn[p * static_cast<size_t>(n)];
        if (s.colorType == 3) {
            for (unsigned c = 0; c < 3; ++c)
                e.samples.push_back(((3 * in[0] + c) * 37 + 11) & 0xff);
            if (keyed)
                e.samples.push_back(in[0] < 4 ? kPaletteAlpha[in[0]] : 255u);
            continue;
        }
        for (int c = 0; c < n; ++c)
            e.samples.push_back(s.depth < 8 ? in[c] * 255u / ((1u << s.depth) - 1) : in[c]);
        if (keyed) {
            const bool key = s.colorType == 0 ? in[0] == 1 : in[0] == 1 && in[1] == 0 && in[2] == 1;
            e.samples.push_back(key ? 0u : full);
        }
    }
    return e;
}

std::vector<unsigned> samplesOf(const Image &image) {
    if (!image.pixels16.empty())
        return {image.pixels16.begin(), image.pixels16.end()};
    return {image.pixels8.begin(), image.pixels8.end()};
}

} // namespace

TEST(PngDecoder, CommonKindsDecodeToTheSamplesTheyHold) {
    struct Case {
        const char *name;
        int colorType, depth;
        bool keyed;         // a tRNS chunk
        bool interlaced;    // Adam7, of a size whose passes are partly empty
        std::string before; // other chunks before the image data
    };
    const auto kind = [](const char *name, int colorType, int depth, bool keyed = false,
                         bool interlaced = false, std::string before = "") {
        return Case{name, colorType, depth, keyed, interlaced, std::move(before)};
    };
    const std::string iccp =
        chunk("iCCP", std::string("profile\0\0", 9) + deflated("not a profile"));
    const std::vector<Case> cases = {
        kind("grey, 1 bit", 0, 1),
        kind("grey, 2 bits", 0, 2),
        kind("grey, 4 bits", 0, 4),
        kind("grey, 8 bits", 0, 8),
        kind("grey, 16 bits", 0, 16),
        kind("grey with a key", 0, 8, true),
        kind("palette, 1 bit", 3, 1),
        kind("palette, 4 bits, with alpha", 3, 4, true),
        kind("palette, 8 bits", 3, 8),
        kind("RGB, 8 bits", 2, 8),
        kind("RGB, 16 bits", 2, 16),
        kind("RGB with a key", 2, 8, true),
        kind("RGB with a 16-bit key", 2, 16, true),
        kind("grey and alpha, 8 bits", 4, 8),
        kind("grey and alpha, 16 bits", 4, 16),
        kind("RGBA, 8 bits", 6, 8),
        kind("RGBA, 16 bits", 6, 16),
        kind("interlaced grey, 2 bits", 0, 2, false, true),
        kind("interlaced palette", 3, 4, false, true),
        kind("interlaced RGBA, 16 bits", 6, 16, false, true),
        // Colour chunks change no value; text and other chunks change nothing.
        kind("gamma and chromaticities", 6, 8, false, false,
             chunk("gAMA", be32(100000)) + chunk("cHRM", std::string(32, '\x01'))),
        kind("sRGB and a profile", 2, 16, false, false, chunk("sRGB", std::string(1, '\0')) + iccp),
        kind("significant bits, background, text", 6, 16, false, false,
             chunk("sBIT", std::string("\x05\x06\x05\x04", 4)) +
                 chunk("bKGD", std::string("\x00\x10\x00\x20\x00\x30", 6)) +
                 chunk("pHYs", std::string(9, '\x01')) +
                 chunk("tEXt", std::string("Title\0map", 9))),
    };
    std::uint32_t seed = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PngRecipe recipe;
        recipe.seed = seed++;
        recipe.colorType = c.colorType;
        recipe.depth = c.depth;
        recipe.interlaced = c.interlaced;
        recipe.paletteSize = c.colorType == 3 ? 1 << c.depth : 0;
        if (c.interlaced) {
            recipe.width = 3;
            recipe.height = 7;
        }
        recipe.before = c.before + (c.keyed ? transparency(c.colorType) : "");
        if (c.keyed && c.colorType != 3)
            recipe.values = 2; // so that the key colour is among the pixels
        std::vector<unsigned> drawn;
        const std::string file = writeFile("kind.png", makePng(recipe, &drawn));
        const Expected expected = expectedOf(recipe, drawn, c.keyed);
        Image image;
        std::string why;
        ASSERT_TRUE(readImageFile(file, image, ~std::uint64_t(0), &why)) << why;
        EXPECT_EQ(image.width, recipe.width);
        EXPECT_EQ(image.height, recipe.height);
        EXPECT_EQ(image.channels, expected.channels);
        EXPECT_EQ(image.color, c.colorType == 2 || c.colorType == 3 || c.colorType == 6);
        const int alpha =
            expected.channels == 2 || expected.channels == 4 ? expected.channels - 1 : -1;
        EXPECT_EQ(image.rgbaChannel[3], alpha);
        EXPECT_EQ(image.pixels16.empty(), c.depth != 16);
        EXPECT_TRUE(samplesOf(image) == expected.samples) << "the samples differ";
        EXPECT_EQ(image.name, imageNameForFile(file));
        std::remove(file.c_str());
    }
}

// Damage is libpng's to find, and its message is what the user reads: the
// file refused whole, the image untouched.
TEST(PngDecoder, DamagedFilesAreRefusedWithLibpngsMessage) {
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
    std::string badFilter;
    {
        // A scanline whose filter byte names no filter.
        std::string raw(static_cast<size_t>(1 + 40 * 4) * 30, '\0');
        raw[(1 + 40 * 4) * 7] = 9;
        badFilter = good.substr(0, idat) + chunk("IDAT", deflated(raw)) + chunk("IEND", "");
    }
    const std::string ends = "the file ends before its image does";
    const std::vector<std::tuple<const char *, std::string, std::string>> cases = {
        {"cut inside the image data", good.substr(0, idat + 8 + (iend - idat) / 2), ends},
        {"cut inside the header", good.substr(0, 30), ends},
        {"cut before IEND", good.substr(0, iend), ends},
        {"the signature alone", good.substr(0, 8), ends},
        {"IHDR's CRC wrong", flipped(29), "IHDR: CRC error"},
        {"IDAT's CRC wrong", flipped(iend - 1), "IDAT: CRC error"},
        {"deflate stream damaged", flipped(idat + 8 + 20), ""},
        {"an unknown critical chunk", good.substr(0, idat) + chunk("CRIT", "x") + good.substr(idat),
         "CRIT"},
        {"zero width", withSize(good, 0, 0), "IHDR"},
        {"wider than libpng allows", withSize(good, 0, 2000000), "IHDR"},
        {"palette image without PLTE", noPalette, ""},
        {"too few rows", tooFewRows, ""},
        {"a filter that does not exist", badFilter, "filter"},
    };
    for (const auto &[name, bytes, said] : cases) {
        SCOPED_TRACE(name);
        const std::string file = writeFile("damaged.png", bytes);
        Image image;
        std::string why;
        bool tooLarge = true;
        EXPECT_FALSE(readImageFile(file, image, ~std::uint64_t(0), &why, &tooLarge));
        EXPECT_FALSE(tooLarge);
        EXPECT_EQ(why.rfind("is a damaged PNG (", 0), 0u) << why;
        EXPECT_GT(why.size(), std::string("is a damaged PNG ()").size()) << why;
        EXPECT_NE(why.find(said), std::string::npos) << why;
        EXPECT_EQ(image.width, 0);
        EXPECT_TRUE(image.pixels8.empty() && image.pixels16.empty());
        std::remove(file.c_str());
    }
    // What libpng passes over is read: an ancillary chunk's bad CRC, bytes
    // after the end.
    const std::string badText =
        chunk("tEXt", std::string("a\0b", 3)).substr(0, 11) + std::string(4, '\0');
    for (const std::string &bytes :
         {good.substr(0, idat) + badText + good.substr(idat), good + "garbage"}) {
        const std::string file = writeFile("forgiven.png", bytes);
        Image image;
        std::string why;
        EXPECT_TRUE(readImageFile(file, image, ~std::uint64_t(0), &why)) << why;
        EXPECT_EQ(image.width, 40);
        std::remove(file.c_str());
    }
}

// A chunk whose length claims far more than the file holds is refused as
// it is met, before anything is made for it; an ancillary chunk the reader
// passes over is never held, whatever its size.
TEST(PngDecoder, AChunkClaimingMoreThanTheFileHoldsAllocatesNothing) {
    PngRecipe plain;
    plain.width = 2;
    plain.height = 2;
    const std::string good = makePng(plain);
    const std::string start = good.substr(0, 33); // the signature and IHDR
    for (const char *type : {"sPLT", "tEXt", "zTXt", "iCCP", "iTXt", "eXIf", "prVt"}) {
        SCOPED_TRACE(type);
        // 65 bytes: the chunk's length says 2 GiB, 24 bytes follow.
        const std::string bytes = start + be32(0x7fffffffu) + type + "k" + std::string(23, '\0');
        ASSERT_EQ(bytes.size(), 65u);
        // Libpng may take a few kilobytes for its state; a request near the
        // chunk's claim would be refused by the limit and seen.
        PngDecoder decoder(std::uint64_t{1} << 20);
        const std::vector<unsigned char> data(bytes.begin(), bytes.end());
        const bool opened = decoder.open(data.data(), data.size());
        bool refused = !opened;
        if (opened) {
            std::vector<unsigned char> samples(2 * 2 * 3);
            refused = !decoder.decode(samples.data());
        }
        EXPECT_TRUE(refused);
        EXPECT_FALSE(decoder.outOfMemoryLimit());
        EXPECT_FALSE(decoder.message().empty());
        // Through the host's reading, with no budget to speak of.
        const std::string file = writeFile("claims.png", bytes);
        Image image;
        std::string why;
        EXPECT_FALSE(readImageFile(file, image, ~std::uint64_t(0), &why));
        EXPECT_EQ(why.rfind("is a damaged PNG (", 0), 0u) << why;
        std::remove(file.c_str());
    }
}

// What libpng allocates to read a file counts with the samples against the
// budget: a wide image whose samples fit but whose row buffers do not is
// refused for the budget, and read with room for both.
TEST(PngDecoder, WhatTheReadingTakesCountsAgainstTheBudget) {
    PngRecipe wide;
    wide.width = 4096;
    wide.height = 2;
    wide.colorType = 6;
    wide.depth = 16;
    const std::string file = writeFile("wide.png", makePng(wide));
    const std::uint64_t samples = 4096ull * 2 * 4 * 2;
    Image image;
    std::string why;
    bool tooLarge = false;
    EXPECT_FALSE(readImageFile(file, image, samples + 1024, &why, &tooLarge));
    EXPECT_TRUE(tooLarge);
    EXPECT_EQ(why.rfind("needs more memory to be read than the ", 0), 0u) << why;
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(readImageFile(file, image, samples + (1 << 20), &why, &tooLarge)) << why;
    EXPECT_EQ(image.width, 4096);
    std::remove(file.c_str());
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
