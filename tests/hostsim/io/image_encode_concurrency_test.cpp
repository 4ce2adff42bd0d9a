// The image writer's encoders on many threads: the bands of a PNG are
// deflated at once and an EXR's blocks are compressed at once, yet the file
// is byte for byte the one a single thread writes. Under the thread
// sanitizer this also checks that the bands share nothing they write.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hostsim/base/thread_limit.h"
#include "hostsim/io/image_writer.h"

using namespace hostsim;

TEST(ImageEncodeConcurrency, ManyThreadsWriteTheOneThreadFile) {
    RenderImage img(96, 700); // a few dozen bands at 16 bits
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            float *p = img.at(x, y);
            p[0] = 0.5f + 0.5f * std::sin(0.05f * static_cast<float>(x * y));
            p[1] = static_cast<float>(y) / static_cast<float>(img.height);
            p[2] = static_cast<float>((x * 7 + y * 13) % 256) / 255.0f;
            p[3] = (x + y) % 5 ? 1.0f : 0.0f;
        }
    struct Case {
        const char *file;
        SampleDepth depth;
        PngCompression png;
    };
    const Case cases[] = {{"a.png", SampleDepth::Uint16, PngCompression::Fast},
                          {"a.png", SampleDepth::Uint8, PngCompression::Smallest},
                          {"a.exr", SampleDepth::Float, PngCompression::Fast}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.png == PngCompression::Fast ? " fast" : " smallest"));
        std::vector<unsigned char> alone, together;
        {
            const ThreadLimit one(1);
            alone = encodeImage(c.file, img, c.depth, c.png);
        }
        {
            const ThreadLimit eight(8);
            together = encodeImage(c.file, img, c.depth, c.png);
        }
        EXPECT_TRUE(together == alone);
    }
}
