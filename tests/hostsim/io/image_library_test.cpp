// A file that is not the image module is refused, with its name and why, and
// stays refused: every later use fails the same way, and an image read
// throws rather than calling the file a bad image. The module is loaded once
// per process, so each test here must be the first to ask for it (ctest runs
// every test in a process of its own).
#include "hostsim/io/image_file.h"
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

TEST(ImageLibrary, AModuleWithTheVersionButAShortTableIsRefusedAsFromAnotherBuild) {
    setenv("ONDLE_IMAGE_LIBRARY", ONDLE_SHORT_IMAGE_LIBRARY_PATH, 1);
    EXPECT_THROW(imageLibrary(), ImageLibraryError);
    const std::string failure = imageLibraryFailure().value_or("");
    EXPECT_EQ(failure.rfind(std::string("cannot load the image library ") +
                                ONDLE_SHORT_IMAGE_LIBRARY_PATH +
                                ": its table is smaller than this program needs (",
                            0),
              0u)
        << failure;
    EXPECT_NE(failure.find("from another build"), std::string::npos) << failure;
    EXPECT_EQ(failure.find("it is version"), std::string::npos) << failure;
    EXPECT_FALSE(imageLibraryLoaded());
    // The bound waits for a module that never comes; nothing of the refused
    // one is called.
    boundImageLibraryThreads(2);
    EXPECT_THROW(imageLibrary(), ImageLibraryError);
    unsetenv("ONDLE_IMAGE_LIBRARY");
}

} // namespace
} // namespace hostsim
