// Float samples to the integers of an 8- or 16-bit image file. A value is
// clamped to 0..1 (NaN counts as 0), scaled to the largest integer, and
// rounded to the nearest, halves up. These are exactly the integers that
// OpenImageIO's conversion made from the clamped floats, so maps written now
// have the samples of the ones written before.
#ifndef HOSTSIM_IO_INTEGER_SAMPLES_H
#define HOSTSIM_IO_INTEGER_SAMPLES_H

#include <cstdint>

namespace hostsim {

namespace detail {

template <int Largest> inline int scaledSample(float v) {
    if (!(v > 0.0f)) // negatives, zero and NaN
        return 0;
    if (v >= 1.0f)
        return Largest;
    // The product is rounded to float first, as the old conversion did;
    // its fraction is then exact, so the halves are found without a second
    // rounding (adding 0.5 and truncating would round 0.4999999 up).
    const float scaled = v * static_cast<float>(Largest);
    const int whole = static_cast<int>(scaled);
    return whole + (scaled - static_cast<float>(whole) >= 0.5f ? 1 : 0);
}

} // namespace detail

inline std::uint8_t toUint8Sample(float v) {
    return static_cast<std::uint8_t>(detail::scaledSample<255>(v));
}

inline std::uint16_t toUint16Sample(float v) {
    return static_cast<std::uint16_t>(detail::scaledSample<65535>(v));
}

} // namespace hostsim

#endif
