// Float samples to 8- and 16-bit integers: the same integers as
// OpenImageIO's conversion of the clamped floats, which wrote every map
// before, at every level boundary, one float either side of it, and at the
// values a render can leave (NaN, infinities, negatives, above 1).
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "hostsim/io/integer_samples.h"

using namespace hostsim;

namespace {

std::vector<float> probeValues() {
    std::vector<float> v;
    const float inf = std::numeric_limits<float>::infinity();
    for (const int levels : {255, 65535})
        for (int k = 0; k <= levels; ++k)
            // The boundaries between levels: k / levels and the halfway
            // points, each with its neighbours.
            for (const double at : {static_cast<double>(k) / levels, (k + 0.5) / levels}) {
                const float f = static_cast<float>(at);
                v.insert(v.end(), {f, std::nextafter(f, -inf), std::nextafter(f, inf)});
            }
    for (int i = 0; i <= 1000000; ++i) // a dense sweep besides
        v.push_back(static_cast<float>(i) / 1000000.0f);
    v.insert(v.end(),
             {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
              inf, -inf, -0.0f, -1e-30f, -0.5f, -1.0f, std::numeric_limits<float>::denorm_min(),
              std::numeric_limits<float>::min(), 1.0f + 1e-7f, 1.5f, 255.0f, 1e30f});
    return v;
}

template <typename T> std::vector<T> openImageIOs(const std::vector<float> &values) {
    // What the writer did before: clamp, then OpenImageIO's conversion.
    std::vector<float> clamped(values);
    for (float &f : clamped)
        f = std::clamp(f, 0.0f, 1.0f);
    std::vector<T> out(values.size());
    EXPECT_TRUE(OIIO::convert_pixel_values(OIIO::TypeDesc::FLOAT, clamped.data(),
                                           OIIO::BaseTypeFromC<T>::value, out.data(),
                                           static_cast<int>(out.size())));
    return out;
}

} // namespace

TEST(ImageIntegerSamples, SameIntegersAsOpenImageIOsConversion) {
    const std::vector<float> values = probeValues();
    const auto want8 = openImageIOs<std::uint8_t>(values);
    const auto want16 = openImageIOs<std::uint16_t>(values);
    size_t wrong8 = 0, wrong16 = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (toUint8Sample(values[i]) != want8[i] && wrong8++ < 5)
            ADD_FAILURE() << std::hexfloat << values[i] << " -> " << int(toUint8Sample(values[i]))
                          << ", OpenImageIO " << int(want8[i]);
        if (toUint16Sample(values[i]) != want16[i] && wrong16++ < 5)
            ADD_FAILURE() << std::hexfloat << values[i] << " -> " << toUint16Sample(values[i])
                          << ", OpenImageIO " << want16[i];
    }
    EXPECT_EQ(wrong8, 0u);
    EXPECT_EQ(wrong16, 0u);

    // The ends, spelt out.
    EXPECT_EQ(toUint8Sample(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(toUint16Sample(-std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(toUint8Sample(std::numeric_limits<float>::infinity()), 255);
    EXPECT_EQ(toUint16Sample(2.0f), 65535);
    EXPECT_EQ(toUint8Sample(0.5f), 128); // a half goes up
}
