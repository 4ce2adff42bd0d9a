// The EXR encoder's failures: what OpenEXR throws comes back as the
// encoder's own error, with the library's reason.
#include <gtest/gtest.h>

#include <string>

#include "hostsim/io/exr_encoder.h"

using namespace hostsim;

TEST(ImageExrEncoder, TheLibrarysRefusalIsTheEncodersError) {
    const float pixel[4] = {0, 0, 0, 1};
    try {
        encodeExr(0, 1, pixel); // OpenEXR's header refuses an empty data window
        FAIL() << "encoded an image of no pixels";
    } catch (const ExrEncodeError &e) {
        EXPECT_NE(std::string(e.what()).find("window"), std::string::npos) << e.what();
    }
}
