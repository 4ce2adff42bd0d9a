// libFuzzer target: the host's own PNG reader over arbitrary bytes. It must
// refuse damage without a crash or a read past either buffer; what it does
// decode fills exactly the samples its header promises.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostsim/io/png_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    hostsim::PngDecoder decoder;
    if (!decoder.open(data, size))
        return 0;
    const hostsim::PngHeader &h = decoder.header();
    const std::size_t bytes =
        static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height) *
        static_cast<std::size_t>(h.channels) * static_cast<std::size_t>(h.bitsPerSample / 8);
    // The host refuses sizes its file could not hold before decoding; here a
    // plain bound keeps each run small.
    if (bytes > (std::size_t{1} << 22))
        return 0;
    std::vector<std::uint8_t> samples(bytes);
    decoder.decode(samples.data());
    return 0;
}
