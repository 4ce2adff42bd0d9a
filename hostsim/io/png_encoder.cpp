#include "hostsim/io/png_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <string>

#include "hostsim/base/parallel.h"
#include "hostsim/io/png_row_filters.h"

namespace hostsim {

namespace {

// About this much filtered data per band: large enough that the matches
// lost at a band's start and its flush marker cost next to nothing (0.01 %
// at the lowest level on a 2048 x 2048 16-bit map; the highest level finds
// longer matches and loses more, so its bands are larger: 0.3 %), small
// enough that such a map makes a few dozen bands for the threads.
constexpr std::size_t kFastBandBytes = std::size_t{256} << 10;
constexpr std::size_t kSmallestBandBytes = std::size_t{1} << 20;

// A band's rows are one IDAT chunk, whose length PNG keeps below 2^31.
// Deflate grows incompressible data by a few bytes in 16 KiB, so a band of at
// most 2^30 filtered bytes, or of one row no longer than that, always fits.
constexpr std::size_t kLargestRow = std::size_t{1} << 30;
constexpr std::size_t kLargestBandBytes = std::size_t{1} << 30;

void putU32(std::vector<unsigned char> &out, std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    out.insert(out.end(), b, b + 4);
}

// One chunk: length, type, data, and the CRC of type and data.
void putChunk(std::vector<unsigned char> &out, const char type[4], const unsigned char *data,
              std::size_t size) {
    putU32(out, static_cast<std::uint32_t>(size));
    const std::size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    putU32(out, static_cast<std::uint32_t>(
                    crc32(0, out.data() + at, static_cast<uInt>(out.size() - at))));
}

// A raw deflate stream (no zlib header or trailer) into a growing buffer.
class RawDeflater {
public:
    RawDeflater(int level, int strategy, std::size_t expectedInput) {
        // windowBits negative: raw. memLevel 8 is zlib's default.
        const int rc = deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, strategy);
        if (rc == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (rc != Z_OK)
            throw PngEncodeError("cannot start zlib's deflate");
        out_.resize(deflateBound(&stream_, static_cast<uLong>(expectedInput)) + 64);
    }
    ~RawDeflater() { deflateEnd(&stream_); }
    RawDeflater(const RawDeflater &) = delete;
    RawDeflater &operator=(const RawDeflater &) = delete;

    // Deflates `size` bytes; the flush applies after the last of them.
    void add(const unsigned char *data, std::size_t size, int flush) {
        do {
            const std::size_t piece = std::min<std::size_t>(size, UINT_MAX / 2);
            stream_.next_in = const_cast<unsigned char *>(data);
            stream_.avail_in = static_cast<uInt>(piece);
            run(piece == size ? flush : Z_NO_FLUSH);
            data += piece;
            size -= piece;
        } while (size != 0);
    }

    // The deflated bytes, in a buffer of their own size: a band's output
    // waits for the file with all the others, and the room it was given is
    // about the size of its raw rows.
    std::vector<unsigned char> take() {
        out_.resize(used_);
        out_.shrink_to_fit();
        return std::move(out_);
    }

private:
    void run(int flush) {
        for (;;) {
            if (used_ == out_.size())
                out_.resize(out_.size() * 2 + 64);
            stream_.next_out = out_.data() + used_;
            stream_.avail_out =
                static_cast<uInt>(std::min<std::size_t>(out_.size() - used_, UINT_MAX));
            const int rc = deflate(&stream_, flush);
            used_ = static_cast<std::size_t>(stream_.next_out - out_.data());
            if (rc == Z_STREAM_ERROR)
                throw PngEncodeError("zlib's deflate failed");
            // Done when all input is in and the output had room to spare
            // (so a flush is complete); a finish is done at the stream's end.
            if (flush == Z_FINISH ? rc == Z_STREAM_END
                                  : stream_.avail_in == 0 && stream_.avail_out != 0)
                return;
        }
    }

    z_stream stream_{};
    std::vector<unsigned char> out_;
    std::size_t used_ = 0;
};

struct Settings {
    int level;
    int strategy;
    bool chooseFilter; // per row, the cheapest filter; otherwise "up"
    std::size_t bandBytes;
};

Settings settingsFor(PngCompression c, int bitsPerSample) {
    if (c == PngCompression::Fast)
        return {1, Z_DEFAULT_STRATEGY, false, kFastBandBytes};
    // libpng's measure weighs every byte alike, and a 16-bit sample's low
    // byte is noise to it: on a baked 16-bit map the filters it chose made a
    // file a quarter larger than "up" throughout, and larger than the fast
    // file. On 8-bit rows it chooses well. Z_FILTERED is what libpng gives
    // zlib for the rows it filtered.
    if (bitsPerSample == 16)
        return {9, Z_DEFAULT_STRATEGY, false, kSmallestBandBytes};
    return {9, Z_FILTERED, true, kSmallestBandBytes};
}

// One band's share of the stream.
struct BandOutput {
    std::vector<unsigned char> deflated;
    uLong adler = 0;       // of the band's filtered bytes
    std::size_t input = 0; // how many filtered bytes
    uLong crc = 0;         // of `deflated`
};

BandOutput encodeBand(const PngRows &rows, const Settings &settings, int y0, int y1, bool last) {
    const std::size_t rowBytes =
        static_cast<std::size_t>(rows.width) * 4 * static_cast<std::size_t>(rows.bitsPerSample / 8);
    const std::size_t bpp = static_cast<std::size_t>(rows.bitsPerSample / 2);
    BandOutput band;
    band.input = static_cast<std::size_t>(y1 - y0) * (rowBytes + 1);
    RawDeflater deflater(settings.level, settings.strategy, band.input);

    std::vector<unsigned char> prev(rowBytes, 0), raw(rowBytes), filtered(rowBytes + 1);
    std::vector<unsigned char> trial(settings.chooseFilter ? rowBytes + 1 : 0);
    // The row above the band is filtered against as a serial encoder would.
    if (y0 > 0)
        rows.row(y0 - 1, prev.data());
    band.adler = adler32(0, nullptr, 0);
    for (int y = y0; y < y1; ++y) {
        rows.row(y, raw.data());
        if (!settings.chooseFilter) {
            filterPngRow(PngFilter::Up, raw.data(), prev.data(), rowBytes, bpp, filtered.data());
        } else {
            std::uint64_t best = UINT64_MAX;
            for (const PngFilter f : {PngFilter::None, PngFilter::Sub, PngFilter::Up,
                                      PngFilter::Average, PngFilter::Paeth}) {
                filterPngRow(f, raw.data(), prev.data(), rowBytes, bpp, trial.data());
                const std::uint64_t cost = pngFilterCost(trial.data() + 1, rowBytes);
                if (cost < best) { // on a tie the earlier (simpler) filter stays
                    best = cost;
                    filtered.swap(trial);
                }
            }
        }
        band.adler = adler32(band.adler, filtered.data(), static_cast<uInt>(filtered.size()));
        deflater.add(filtered.data(), filtered.size(),
                     y + 1 < y1 ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH));
        prev.swap(raw);
    }
    band.deflated = deflater.take();
    band.crc = crc32(0, band.deflated.data(), static_cast<uInt>(band.deflated.size()));
    return band;
}

// How many bands of whole rows, each of about `bandBytes` filtered bytes at
// the most (and one row at the least), the image makes.
int bandCount(std::size_t bandBytes, std::size_t rowBytes, int height) {
    const std::size_t rowsPerBand = std::max<std::size_t>(1, bandBytes / (rowBytes + 1));
    return static_cast<int>((static_cast<std::size_t>(height) + rowsPerBand - 1) / rowsPerBand);
}

} // namespace

std::vector<unsigned char> encodePng(const PngRows &rows, PngCompression compression, int bands) {
    if (rows.width <= 0 || rows.height <= 0)
        throw PngEncodeError("an image of no pixels");
    if (rows.bitsPerSample != 8 && rows.bitsPerSample != 16)
        throw PngEncodeError("PNG holds 8 or 16 bits per sample here");
    const std::size_t rowBytes =
        static_cast<std::size_t>(rows.width) * 4 * static_cast<std::size_t>(rows.bitsPerSample / 8);
    if (rowBytes > kLargestRow)
        throw PngEncodeError("the image is too wide for PNG");
    const Settings settings = settingsFor(compression, rows.bitsPerSample);
    const int fewestBands = bandCount(kLargestBandBytes, rowBytes, rows.height);
    bands = bands > 0 ? std::clamp(bands, fewestBands, rows.height)
                      : bandCount(settings.bandBytes, rowBytes, rows.height);

    std::vector<BandOutput> out(static_cast<std::size_t>(bands));
    const auto bandStart = [&](std::size_t b) {
        return static_cast<int>(static_cast<long long>(rows.height) * static_cast<long long>(b) /
                                bands);
    };
    parallelChunks(out.size(), 1, 0, [&](std::size_t b0, std::size_t b1) {
        for (std::size_t b = b0; b != b1; ++b)
            out[b] =
                encodeBand(rows, settings, bandStart(b), bandStart(b + 1), b + 1 == out.size());
    });

    // The zlib stream: its header, the bands' pieces, the combined Adler-32.
    // Each piece is an IDAT chunk of its own, the header in the first and the
    // checksum in the last, so the chunks' CRCs come from the bands' own.
    uLong adler = out[0].adler;
    std::size_t total = 8 + 25 + 12;
    for (std::size_t b = 0; b < out.size(); ++b) {
        if (b > 0)
            adler = adler32_combine(adler, out[b].adler, static_cast<z_off_t>(out[b].input));
        total += 12 + out[b].deflated.size();
    }
    total += 2 + 4;
    for (const PngChunk &c : rows.chunks)
        total += 12 + c.data.size();
    // The zlib header as zlib writes it: 0x78 is deflate with a 32 KiB
    // window; the second byte's top two bits tell the level (readers ignore
    // them), its low five make the pair a multiple of 31.
    const int levelFlag = settings.level == 1   ? 0
                          : settings.level < 6  ? 1
                          : settings.level == 6 ? 2
                                                : 3;
    unsigned header[2] = {0x78, static_cast<unsigned>(levelFlag << 6)};
    header[1] += 31 - (header[0] * 256 + header[1]) % 31;
    const unsigned char zlibHeader[2] = {static_cast<unsigned char>(header[0]),
                                         static_cast<unsigned char>(header[1])};
    const unsigned char zlibTrailer[4] = {
        static_cast<unsigned char>(adler >> 24), static_cast<unsigned char>(adler >> 16),
        static_cast<unsigned char>(adler >> 8), static_cast<unsigned char>(adler)};

    std::vector<unsigned char> file;
    file.reserve(total);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    file.insert(file.end(), signature, signature + 8);
    std::vector<unsigned char> ihdr;
    putU32(ihdr, static_cast<std::uint32_t>(rows.width));
    putU32(ihdr, static_cast<std::uint32_t>(rows.height));
    // Bit depth, colour type 6 (RGBA), deflate, adaptive filtering, no interlace.
    const unsigned char rest[5] = {static_cast<unsigned char>(rows.bitsPerSample), 6, 0, 0, 0};
    ihdr.insert(ihdr.end(), rest, rest + 5);
    putChunk(file, "IHDR", ihdr.data(), ihdr.size());
    for (const PngChunk &c : rows.chunks)
        putChunk(file, c.type, c.data.data(), c.data.size());

    for (std::size_t b = 0; b < out.size(); ++b) {
        const BandOutput &band = out[b];
        const bool first = b == 0, last = b + 1 == out.size();
        const std::size_t size = (first ? 2 : 0) + band.deflated.size() + (last ? 4 : 0);
        putU32(file, static_cast<std::uint32_t>(size));
        const std::size_t at = file.size();
        file.insert(file.end(), {'I', 'D', 'A', 'T'});
        if (first)
            file.insert(file.end(), zlibHeader, zlibHeader + 2);
        uLong crc = crc32(0, file.data() + at, static_cast<uInt>(file.size() - at));
        file.insert(file.end(), band.deflated.begin(), band.deflated.end());
        crc = crc32_combine(crc, band.crc, static_cast<z_off_t>(band.deflated.size()));
        if (last) {
            file.insert(file.end(), zlibTrailer, zlibTrailer + 4);
            crc = crc32(crc, zlibTrailer, 4);
        }
        putU32(file, static_cast<std::uint32_t>(crc));
    }
    putChunk(file, "IEND", nullptr, 0);
    return file;
}

} // namespace hostsim
