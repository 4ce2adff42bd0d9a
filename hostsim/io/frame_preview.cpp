/*
 * Builds an animated GIF from rendered frames through the image library's table of functions. The
 * constructor settles whether a GIF can be made at all, the first add() starts the library's
 * writer and fixes the frame size, and each add() passes on one frame as 8-bit RGB. Nothing goes
 * to the path until finish() takes the encoded bytes from the writer and hands them to
 * writeImageFile in one piece.
 */
#include "hostsim/io/frame_preview.h"

#include <new>

#include "hostsim/io/image_library.h"
#include "hostsim/io/image_writer.h"
#include "hostsim/io/integer_samples.h"

namespace hostsim {

namespace {

// RGB bytes of a frame on black, through the sRGB curve when the frames are
// shown as colour, rounded as the frames' own 8-bit files are.
std::vector<unsigned char> rgbBytes(const RenderImage &frame, PngColour colour) {
    std::vector<unsigned char> rgb(static_cast<size_t>(frame.width) * frame.height * 3);
    for (size_t i = 0, n = static_cast<size_t>(frame.width) * frame.height; i < n; ++i)
        for (size_t c = 0; c < 3; ++c) {
            // Alpha is applied before the sRGB curve, so the blend with black is made on linear
            // values: 0.8 at alpha 0.5 enters the curve as 0.4.
            const float v = frame.pixels[4 * i + c] * frame.pixels[4 * i + 3];
            rgb[3 * i + c] = toUint8Sample(colour == PngColour::Srgb ? srgbFromLinear(v) : v);
        }
    return rgb;
}

// `what`, followed by the image library's error message in brackets when
// it gave one; a failed allocation inside the library is one here too.
std::string failure(int status, const std::string &what, const ImageLibraryMessage &error) {
    if (status == ONDLE_IMAGE_OUT_OF_MEMORY)
        throw std::bad_alloc();
    return error.text.empty() ? what : what + " (" + error.text + ")";
}

} // namespace

bool animatedGifWritable() {
    return imageLibrary().gifWritable() != 0;
}

AnimatedPreview::AnimatedPreview(std::string path, double fps, PngColour colour)
    : path_(std::move(path)), fps_(fps), colour_(colour) {
    // The name is checked before the image module is loaded, so a wrong extension is reported even
    // where the module is not available.
    if (lowerExtension(path_) != ".gif")
        throw ImageWriteError(path_ + ": the animated preview is a GIF image (name it .gif)",
                              FailureKind::BadInput);
    library_ = &imageLibrary();
    if (!library_->gifWritable())
        throw ImageWriteError(path_ + ": this build of OpenImageIO cannot write animated GIF "
                                      "(use --sheet for a contact sheet instead)",
                              FailureKind::Module);
}

AnimatedPreview::~AnimatedPreview() {
    // Null when no frame was added. The writer is freed here whether or not finish() ran or threw.
    if (gif_)
        library_->gifDestroy(gif_);
}

void AnimatedPreview::add(const RenderImage &frame) {
    ImageLibraryMessage error;
    if (!gif_) {
        // Started only now because the writer needs the size, which the first frame brings.
        const int status = library_->gifStart(path_.c_str(), frame.width, frame.height, fps_, &gif_,
                                              ImageLibraryMessage::take, &error);
        if (status != ONDLE_IMAGE_OK)
            throw ImageWriteError(
                failure(status, path_ + ": cannot start the animated preview", error));
        width_ = frame.width;
        height_ = frame.height;
    } else if (frame.width != width_ || frame.height != height_) {
        throw ImageWriteError(path_ + ": the frames of a preview must have one size");
    }
    const std::vector<unsigned char> rgb = rgbBytes(frame, colour_);
    // The call carries no buffer size, so the check above is what keeps the buffer at the width
    // and height given to gifStart.
    const int status = library_->gifAddFrame(gif_, rgb.data(), ImageLibraryMessage::take, &error);
    if (status != ONDLE_IMAGE_OK)
        throw ImageWriteError(failure(status, path_ + ": cannot add a frame", error));
}

void AnimatedPreview::finish() {
    if (!gif_)
        throw ImageWriteError(path_ + ": no frames to show");
    ImageLibraryMessage error;
    const unsigned char *bytes = nullptr;
    size_t size = 0;
    const int status = library_->gifFinish(gif_, &bytes, &size, ImageLibraryMessage::take, &error);
    if (status != ONDLE_IMAGE_OK)
        throw ImageWriteError(failure(status, path_ + ": writing failed", error));
    // The bytes are copied while gif_ still exists, since the destructor destroys it later.
    writeImageFile(path_, std::vector<unsigned char>(bytes, bytes + size));
}

} // namespace hostsim
