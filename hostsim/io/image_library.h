// The stand-in host's image module (ondle_imageio.so, see
// hostsim/imageio/image_library_abi.h), loaded on first need and kept for
// the life of the process. A command that reads no image but PNGs (which
// the host reads itself, hostsim/io/png_decoder.h) and writes no animated
// preview or contact sheet never loads it, and so never pays for
// OpenImageIO's libraries at start-up.
//
// The module is looked for next to the running program (test programs sit
// beside it in the build folder); ONDLE_IMAGE_LIBRARY names another file.
#ifndef HOSTSIM_IO_IMAGE_LIBRARY_H
#define HOSTSIM_IO_IMAGE_LIBRARY_H

#include <optional>
#include <string>

#include "hostsim/base/failure.h"
#include "hostsim/imageio/image_library_abi.h"

namespace hostsim {

// The module cannot be loaded or is not one this host can use: no image can
// be read, whatever the file.
class ImageLibraryError : public Failure {
public:
    explicit ImageLibraryError(const std::string &message)
        : Failure(FailureKind::Module, message) {}
};

// The file the module is (or would be) loaded from.
std::string imageLibraryPath();

// The module's table, loaded on the first call; threads may race to make
// it, and one load is made. Throws ImageLibraryError, on this call and every
// later one, when the module cannot be loaded.
const OndleImageLibrary &imageLibrary();

// Whether the module is loaded (a failed load does not count).
bool imageLibraryLoaded();

// Why the module could not be loaded, when a load was tried and failed: for
// a command that must fail when an image was refused for that reason behind
// a service that answers only null.
std::optional<std::string> imageLibraryFailure();

// Bounds the module's own pool of threads: now when it is loaded, and
// otherwise when it loads. 0 takes back a bound that has not been applied
// yet (one already applied stays in the library).
void boundImageLibraryThreads(int threads);

// Collects the error message that a module function hands to its
// OndleImageMessageFunc.
struct ImageLibraryMessage {
    std::string text;
    static void take(void *user, const char *message) noexcept;
};

} // namespace hostsim

#endif
