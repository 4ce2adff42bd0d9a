// libFuzzer target: the host's PNG reader over arbitrary bytes. It must
// refuse damage without a crash or a read past either buffer, and within
// libFuzzer's default memory limit whatever a chunk claims; what it does
// decode fills exactly the samples its header promises.
//
// A changed byte almost always breaks its chunk's CRC, which libpng checks
// before it reads the chunk, so each input is also decoded with every whole
// chunk's CRC made right: the mutations then reach the header, palette,
// transparency and image data they change.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostsim/io/png_decoder.h"

namespace {

// What libpng's own allocations may take for one input, as a scene's image
// budget bounds them in the host: a file that asks for more is refused,
// never followed to libFuzzer's memory limit.
constexpr std::uint64_t kReadLimit = std::uint64_t{64} << 20;

void decode(const std::uint8_t *data, std::size_t size) {
    hostsim::PngDecoder decoder(kReadLimit);
    if (!decoder.open(data, size))
        return;
    const hostsim::PngHeader &h = decoder.header();
    const std::size_t bytes =
        static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height) *
        static_cast<std::size_t>(h.channels) * static_cast<std::size_t>(h.bitsPerSample / 8);
    // The host refuses sizes its file could not hold before decoding; here a
    // plain bound keeps each run small.
    if (bytes > (std::size_t{1} << 22))
        return;
    std::vector<std::uint8_t> samples(bytes);
    decoder.decode(samples.data());
}

std::uint32_t crc32(const std::uint8_t *p, std::size_t n) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The bytes with the CRC of every chunk that ends within them recomputed;
// false when none changed.
bool withCrcsMadeRight(std::vector<std::uint8_t> &png) {
    bool changed = false;
    std::size_t at = 8; // past the signature
    while (png.size() - at >= 12) {
        const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                                   std::size_t{png[at + 2]} << 8 | png[at + 3];
        if (length > png.size() - at - 12)
            break;
        const std::uint32_t crc = crc32(&png[at + 4], length + 4);
        std::uint8_t *stored = &png[at + 8 + length];
        const std::uint8_t right[4] = {
            static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
            static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
        for (int i = 0; i < 4; ++i) {
            changed = changed || stored[i] != right[i];
            stored[i] = right[i];
        }
        at += 12 + length;
    }
    return changed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    decode(data, size);
    if (size < 8)
        return 0;
    std::vector<std::uint8_t> mended(data, data + size);
    if (withCrcsMadeRight(mended))
        decode(mended.data(), mended.size());
    return 0;
}
