// The PNG encoder: however the rows are split into bands, the file is one
// valid zlib stream in CRC-checked chunks whose filtered bytes are the serial
// encoder's, and OpenImageIO reads back the samples it was given.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "hostsim/base/thread_limit.h"
#include "hostsim/io/png_encoder.h"
#include "tests/support/sanitized.h"

using namespace hostsim;

namespace {

using Bytes = std::vector<unsigned char>;

std::uint32_t be32(const unsigned char *p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The concatenated IDAT data, after checking the signature, every chunk's
// CRC, and the order IHDR, IDAT..., IEND with nothing after it.
Bytes idatData(const Bytes &file) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes data;
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) {
        ADD_FAILURE() << "no PNG signature";
        return data;
    }
    std::vector<std::string> types;
    size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::uint32_t n = be32(&file[at]);
        if (at + 12 + n > file.size())
            break;
        const std::string type(reinterpret_cast<const char *>(&file[at + 4]), 4);
        EXPECT_EQ(crc32(0, &file[at + 4], n + 4), be32(&file[at + 8 + n])) << type << " CRC";
        if (type == "IDAT")
            data.insert(data.end(), &file[at + 8], &file[at + 8 + n]);
        if (types.empty() || types.back() != type)
            types.push_back(type);
        at += 12 + n;
    }
    EXPECT_EQ(at, file.size()) << "bytes after the last chunk";
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    return data;
}

// Inflates the IDAT data as one zlib stream (zlib checks its header and its
// Adler-32), which must end exactly where the data does.
Bytes inflated(const Bytes &zdata, size_t expected) {
    Bytes out(expected + 1);
    z_stream s{};
    EXPECT_EQ(inflateInit(&s), Z_OK);
    s.next_in = const_cast<unsigned char *>(zdata.data());
    s.avail_in = static_cast<uInt>(zdata.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END) << (s.msg ? s.msg : "");
    EXPECT_EQ(s.avail_in, 0u) << "data after the stream's end";
    out.resize(out.size() - s.avail_out);
    inflateEnd(&s);
    EXPECT_EQ(out.size(), expected);
    return out;
}

// A picture with smooth parts, noise, flat runs and transparent texels.
struct Source {
    int width, height, bits;
    int sample(int x, int y, int c) const {
        const int top = bits == 8 ? 255 : 65535;
        if (c == 3)
            return (x / 5 + y / 3) % 4 == 0 ? 0 : top;
        const double wave = 0.5 + 0.45 * std::sin(0.11 * x + 0.07 * y * (c + 1));
        const int noise = static_cast<int>(
            (static_cast<unsigned>(x) * 73856093u ^ (static_cast<unsigned>(y) * 19349663u + c)) %
            17);
        return std::min(top, static_cast<int>(wave * top) + (x % 9 == 0 ? noise : 0));
    }
    PngRows rows() const {
        PngRows r;
        r.width = width;
        r.height = height;
        r.bitsPerSample = bits;
        r.row = [this](int y, unsigned char *out) {
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c) {
                    const int v = sample(x, y, c);
                    if (bits == 8)
                        *out++ = static_cast<unsigned char>(v);
                    else
                        *out++ = static_cast<unsigned char>(v >> 8),
                        *out++ = static_cast<unsigned char>(v);
                }
        };
        return r;
    }
    size_t filteredSize() const {
        return static_cast<size_t>(height) * (1 + static_cast<size_t>(width) * 4 * (bits / 8));
    }
};

// The samples OpenImageIO reads from the file, colour not divided by alpha.
std::vector<std::uint16_t> readBack(const Bytes &file, const std::string &name) {
    // The process in the name: other suites on the machine share the folder.
    const std::string path = ::testing::TempDir() + "/" + std::to_string(::getpid()) + "_" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(file.data()),
               static_cast<std::streamsize>(file.size()));
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path, &config);
    std::vector<std::uint16_t> v;
    if (!in) {
        ADD_FAILURE() << "OpenImageIO cannot open " << path << ": " << OIIO::geterror();
        return v;
    }
    v.resize(static_cast<size_t>(in->spec().width) * in->spec().height * 4);
    EXPECT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::UINT16, v.data())) << in->geterror();
    std::remove(path.c_str());
    return v;
}

std::vector<std::uint16_t> expectedSamples(const Source &s) {
    std::vector<std::uint16_t> v;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < 4; ++c)
                v.push_back(static_cast<std::uint16_t>(s.bits == 8 ? s.sample(x, y, c) * 257
                                                                   : s.sample(x, y, c)));
    return v;
}

} // namespace

TEST(ImagePngEncoder, BandsGiveTheSerialStreamAndTheSamplesGiven) {
    struct Case {
        Source source;
        std::vector<int> bands; // compared with one band; 0 is the automatic split
    };
    const Case cases[] = {
        {{37, 53, 8}, {2, 7, 53, 200}}, // 200: more bands than rows
        {{37, 53, 16}, {3, 52, 60}},    {{1, 40, 16}, {40, 41}}, {{40, 1, 8}, {2}},
        {{512, 300, 16}, {0}}, // several automatic bands
    };
    for (const Case &c : cases) {
        const Source &s = c.source;
        const auto expected = expectedSamples(s);
        for (const auto compression : {PngCompression::Fast, PngCompression::Smallest}) {
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " " +
                         std::to_string(s.bits) + "-bit " +
                         (compression == PngCompression::Fast ? "fast" : "smallest"));
            const Bytes serial = encodePng(s.rows(), compression, 1);
            const Bytes serialFiltered = inflated(idatData(serial), s.filteredSize());
            EXPECT_EQ(readBack(serial, "serial.png"), expected);
            for (const int bands : c.bands) {
                SCOPED_TRACE("bands " + std::to_string(bands));
                const Bytes split = encodePng(s.rows(), compression, bands);
                EXPECT_EQ(inflated(idatData(split), s.filteredSize()), serialFiltered);
                EXPECT_EQ(readBack(split, "split.png"), expected);
            }
        }
    }
}

TEST(ImagePngEncoder, SmallestIsNoLargerThanFastOnANormalMap) {
    // An object-space map of a sphere's front: a disc of smooth normals on
    // transparent black.
    const int size = 300;
    PngRows rows;
    rows.width = rows.height = size;
    rows.bitsPerSample = 16;
    rows.row = [](int y, unsigned char *out) {
        for (int x = 0; x < size; ++x) {
            const double u = (x + 0.5) / size * 2 - 1, v = (y + 0.5) / size * 2 - 1;
            const double r2 = u * u + v * v;
            const double n[4] = {u, -v, r2 < 1 ? std::sqrt(1 - r2) : -1, r2 < 1 ? 1.0 : -1.0};
            for (int c = 0; c < 4; ++c) {
                const int s = static_cast<int>(std::lround((n[c] + 1) / 2 * 65535));
                *out++ = static_cast<unsigned char>(s >> 8), *out++ = static_cast<unsigned char>(s);
            }
        }
    };
    const size_t fast = encodePng(rows, PngCompression::Fast).size();
    const size_t smallest = encodePng(rows, PngCompression::Smallest).size();
    EXPECT_LE(smallest, fast);
}

TEST(ImagePngEncoder, RefusesWhatPngCannotHold) {
    PngRows rows;
    rows.width = 0;
    rows.height = 4;
    rows.row = [](int, unsigned char *) {};
    EXPECT_THROW(encodePng(rows, PngCompression::Fast), PngEncodeError);
    rows.width = 4;
    rows.bitsPerSample = 12;
    EXPECT_THROW(encodePng(rows, PngCompression::Fast), PngEncodeError);
}

// A map that deflates to almost nothing must not cost memory in the size of
// its raw rows: the bands done wait for the file in buffers of their own
// deflated size, not of the room deflate was given.
TEST(ImagePngEncoder, MemoryHeldIsAboutTheFileNotTheRawRows) {
#ifdef ONDLE_SANITIZED
    GTEST_SKIP() << "the heap's figures are the sanitizer's";
#else
    const auto heapInUse = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const ThreadLimit four(4); // the bands in work at once, whatever the machine
    PngRows rows;
    rows.width = rows.height = 4096; // 64 MiB of rows at 8 bits
    std::mutex lock;
    const size_t before = heapInUse();
    size_t most = before;
    rows.row = [&](int y, unsigned char *out) {
        std::memset(out, 128, 4096 * 4);
        if (y % 64 == 63) {
            const std::lock_guard<std::mutex> hold(lock);
            most = std::max(most, heapInUse());
        }
    };
    const Bytes file = encodePng(rows, PngCompression::Fast);
    EXPECT_LT(file.size(), size_t{1} << 20);
    // Beyond the file: a few bands in work per thread, far below the rows.
    EXPECT_LT(most - before, size_t{16} << 20) << "of " << (size_t{64} << 20) << " raw bytes";
#endif
}
