// The image module's reader, called through its table as the host calls it:
// the header it reports before decoding is what the host sizes its buffer
// by, so a file whose pixels would not fit that buffer is refused there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "hostsim/io/image_library.h"

using namespace hostsim;

namespace {

// A DDS file of `depth` slices of 2 x 2 pixels of bytes B, G, R, X = 200:
// a volume texture when there is more than one slice.
std::string writeDds(const std::string &name, std::uint32_t depth) {
    const std::uint32_t volume = depth > 1;
    const std::uint32_t words[31] = {
        124,                                                  // header size
        0x1 | 0x2 | 0x4 | 0x1000 | (volume ? 0x800000u : 0u), // caps, height, width, format, depth
        2,
        2,
        8,
        volume ? depth : 0,
        0, // height, width, pitch, depth, mips
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0, // reserved
        32,
        0x40,
        0,
        32,
        0xff0000,
        0xff00,
        0xff,
        0, // pixel format: 32-bit RGB
        0x1000 | (volume ? 0x8u : 0u),
        volume ? 0x200000u : 0u}; // caps: texture, volume
    std::vector<unsigned char> bytes = {'D', 'D', 'S', ' '};
    for (const std::uint32_t w : words)
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<unsigned char>(w >> (8 * b)));
    bytes.resize(bytes.size() + 2 * 2 * 4 * depth, 200);
    const std::string file = ::testing::TempDir() + "/" + std::to_string(::getpid()) + "_" + name;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return file;
}

} // namespace

TEST(ImageioReading, AVolumeImageIsRefusedBeforeAnyPixelIsDecoded) {
    const OndleImageLibrary &library = imageLibrary();
    struct Case {
        std::uint32_t depth;
        int status;
    };
    const Case cases[] = {{1, ONDLE_IMAGE_OK}, {4, ONDLE_IMAGE_FAILED}};
    for (const Case &c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth));
        const std::string file = writeDds("slices" + std::to_string(c.depth) + ".dds", c.depth);
        OndleImageReader *reader = nullptr;
        OndleImageHeader header{};
        ImageLibraryMessage error;
        ASSERT_EQ(
            library.openImage(file.c_str(), &reader, &header, ImageLibraryMessage::take, &error),
            c.status)
            << error.text;
        if (c.status != ONDLE_IMAGE_OK) {
            EXPECT_EQ(reader, nullptr);
            EXPECT_EQ(error.text, "a volume of 4 slices; only flat images are read");
            continue;
        }
        // What the host allocates from the header is what the reader fills.
        ASSERT_EQ(header.channels, 3);
        std::vector<unsigned char> samples(static_cast<size_t>(header.width) * header.height * 3);
        EXPECT_EQ(library.readImage(reader, 3, samples.data(), ImageLibraryMessage::take, &error),
                  ONDLE_IMAGE_OK)
            << error.text;
        EXPECT_EQ(samples, std::vector<unsigned char>(samples.size(), 200));
        library.closeImage(reader);
    }
}
