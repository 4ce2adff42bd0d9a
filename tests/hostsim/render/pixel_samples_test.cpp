// The sample pattern of antialiased pixels and supersampled texels: every
// sample in its own cell of the grid and its own strip of either axis, the
// same samples for a pixel whatever is asked before, and the box filter's
// mean, which keeps a map of normals a map of unit normals.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

#include "hostsim/render/pixel_samples.h"
#include "hostsim/render/sample_average.h"

using namespace hostsim;

TEST(RenderPixelSamples, EverySampleHasACellAndAStripOfEachAxisToItself) {
    for (const int count : {2, 4, 7, 12, 16, 64, 256}) {
        const PixelSamples pattern(count);
        ASSERT_EQ(pattern.columns() * pattern.rows(), count);
        EXPECT_GE(pattern.columns(), pattern.rows());
        for (const auto &pixel : {std::pair<int, int>{0, 0}, {17, 3}, {-5, 1000}}) {
            std::set<int> cells, stripsX, stripsY;
            for (int s = 0; s < count; ++s) {
                const SampleOffset o = pattern.at(pixel.first, pixel.second, s);
                ASSERT_GE(o.x, 0.0);
                ASSERT_LT(o.x, 1.0);
                ASSERT_GE(o.y, 0.0);
                ASSERT_LT(o.y, 1.0);
                cells.insert(static_cast<int>(o.y * pattern.rows()) * pattern.columns() +
                             static_cast<int>(o.x * pattern.columns()));
                stripsX.insert(static_cast<int>(o.x * count));
                stripsY.insert(static_cast<int>(o.y * count));
            }
            EXPECT_EQ(cells.size(), static_cast<size_t>(count)) << count;
            EXPECT_EQ(stripsX.size(), static_cast<size_t>(count)) << count;
            EXPECT_EQ(stripsY.size(), static_cast<size_t>(count)) << count;
        }
    }
}

TEST(RenderPixelSamples, CentredSamplesSitAtTheCellsCentresInEveryPixel) {
    const PixelSamples grid(12, SamplePlacement::Centred); // 4 across, 3 down
    ASSERT_EQ(grid.columns(), 4);
    for (int s = 0; s < 12; ++s)
        for (const auto &pixel : {std::pair<int, int>{0, 0}, {9, -4}}) {
            const SampleOffset o = grid.at(pixel.first, pixel.second, s);
            EXPECT_DOUBLE_EQ(o.x, (s % 4 + 0.5) / 4) << s;
            EXPECT_DOUBLE_EQ(o.y, (s / 4 + 0.5) / 3) << s;
        }
    const SampleOffset centre = PixelSamples(1, SamplePlacement::Centred).at(5, 5, 0);
    EXPECT_EQ(centre.x, 0.5);
    EXPECT_EQ(centre.y, 0.5);
}

TEST(RenderPixelSamples, APixelsSamplesAreItsOwnWhateverIsAskedFirst) {
    const PixelSamples pattern(16);
    std::vector<SampleOffset> first, again, neighbour;
    pattern.fill(40, 7, first);
    pattern.fill(41, 7, neighbour); // other pixels in between
    pattern.fill(3, 900, again);
    pattern.fill(40, 7, again);
    ASSERT_EQ(first.size(), 16u);
    int moved = 0;
    for (size_t s = 0; s < first.size(); ++s) {
        EXPECT_EQ(first[s].x, again[s].x);
        EXPECT_EQ(first[s].y, again[s].y);
        moved += first[s].x != neighbour[s].x || first[s].y != neighbour[s].y;
    }
    EXPECT_GT(moved, 8) << "a neighbour repeats the pattern";

    // One sample is the centre, as renders have always shaded it.
    const SampleOffset centre = PixelSamples(1).at(123, 45, 0);
    EXPECT_EQ(centre.x, 0.5);
    EXPECT_EQ(centre.y, 0.5);
    EXPECT_THROW(PixelSamples(0), std::invalid_argument);
    EXPECT_THROW(PixelSamples(kMaxSamples + 1), std::invalid_argument);
}

TEST(RenderPixelSamples, SamplesShareThePixelsSpotDownToAnEighth) {
    EXPECT_EQ(sampleSpotSize(0.8, 1), 0.8);
    EXPECT_DOUBLE_EQ(sampleSpotSize(0.8, 16), 0.2);
    EXPECT_DOUBLE_EQ(sampleSpotSize(0.8, 1024), 0.1);
}

namespace {

// A unit normal encoded as (n + 1) / 2.
void encoded(double x, double y, double z, float *out) {
    const double l = std::sqrt(x * x + y * y + z * z);
    out[0] = static_cast<float>((x / l + 1) / 2);
    out[1] = static_cast<float>((y / l + 1) / 2);
    out[2] = static_cast<float>((z / l + 1) / 2);
    out[3] = 1.0f;
}

double decodedLength(const float *c) {
    double s = 0;
    for (int k = 0; k < 3; ++k)
        s += (2.0 * c[k] - 1.0) * (2.0 * c[k] - 1.0);
    return std::sqrt(s);
}

} // namespace

TEST(RenderSampleAverage, NormalsAreAveragedAsVectorsAndRenormalisedValuesAsTheyAre) {
    float a[4], b[4];
    encoded(1, 0, 0, a);
    encoded(0, 1, 0, b);
    for (const SampleKind kind : {SampleKind::Normals, SampleKind::MaybeNormals}) {
        SampleAverage mean(kind);
        mean.add(a);
        mean.add(b);
        float out[4] = {0, 0, 0, 0};
        mean.resolve(4, out); // two of four samples hit
        EXPECT_NEAR(decodedLength(out), 1.0, 1e-6);
        EXPECT_NEAR(out[0], (std::sqrt(0.5) + 1) / 2, 1e-6);
        EXPECT_NEAR(out[1], (std::sqrt(0.5) + 1) / 2, 1e-6);
        EXPECT_NEAR(out[2], 0.5, 1e-6);
        EXPECT_FLOAT_EQ(out[3], 0.5f) << "the alpha is the coverage";
    }
    // Plain values, and surface colours that are no normals, are the mean
    // of the samples that hit.
    const float grey[4] = {0.2f, 0.4f, 0.6f, 1}, white[4] = {1, 1, 1, 1};
    for (const SampleKind kind : {SampleKind::Values, SampleKind::MaybeNormals}) {
        SampleAverage mean(kind);
        mean.add(grey);
        mean.add(white);
        float out[4];
        mean.resolve(2, out);
        EXPECT_FLOAT_EQ(out[0], 0.6f);
        EXPECT_FLOAT_EQ(out[1], 0.7f);
        EXPECT_FLOAT_EQ(out[2], 0.8f);
        EXPECT_FLOAT_EQ(out[3], 1.0f);
    }
    // Unit normals as a colour pass are colours: averaged, not renormalised.
    SampleAverage colour(SampleKind::Values);
    colour.add(a);
    colour.add(b);
    float out[4];
    colour.resolve(2, out);
    EXPECT_LT(decodedLength(out), 0.8);
    // Nothing hit: the background stays as it was.
    float untouched[4] = {0, 0, 0, 0};
    SampleAverage(SampleKind::Normals).resolve(16, untouched);
    EXPECT_EQ(untouched[3], 0.0f);
}
