// A file that is not the image module is refused, with its name and why, and
// stays refused: every later use fails the same way, and an image read
// throws rather than calling the file a bad image.
#include "hostsim/io/image_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hostsim/scene/image.h"

namespace hostsim {
namespace {

TEST(ImageLibrary, AFileWithoutTheTableIsRefusedForGood) {
    // The plug-in module loads, but exports no image library table.
    setenv("ONDLE_IMAGE_LIBRARY", ONDLE_MODULE_PATH, 1);
    ASSERT_EQ(imageLibraryPath(), ONDLE_MODULE_PATH);
    std::string first;
    try {
        imageLibrary();
        FAIL() << "loaded a module without the table";
    } catch (const ImageLibraryError &e) {
        first = e.what();
    }
    EXPECT_EQ(first, std::string("cannot load the image library ") + ONDLE_MODULE_PATH +
                         ": it has no ondle_image_library table");
    EXPECT_FALSE(imageLibraryLoaded());
    EXPECT_EQ(imageLibraryFailure().value_or(""), first);
    Image image;
    const std::string file = std::string(ONDLE_SOURCE_DIR) + "/examples/sphere.obj";
    EXPECT_THROW(readImageFile(file, image), ImageLibraryError);
    EXPECT_EQ(image.width, 0);
    unsetenv("ONDLE_IMAGE_LIBRARY");
}

} // namespace
} // namespace hostsim
