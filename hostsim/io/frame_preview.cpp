#include "hostsim/io/frame_preview.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "hostsim/io/image_library.h"
#include "hostsim/io/image_writer.h"
#include "hostsim/io/integer_samples.h"

namespace hostsim {

namespace {

constexpr int kSheetColumns = 6;
constexpr int kThumbnailWidth = 320;
constexpr int kSheetGap = 4;

// A frame over black: its colour weighted by its alpha (the coverage of an
// antialiased edge; what the background leaves is black already), opaque.
RenderImage overBlack(const RenderImage &frame) {
    RenderImage flat = frame;
    for (size_t i = 0; i < flat.pixels.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c)
            flat.pixels[i + c] *= frame.pixels[i + 3];
        flat.pixels[i + 3] = 1.0f;
    }
    return flat;
}

// RGB bytes of a frame on black, through the sRGB curve when the frames are
// shown as colour, rounded as the frames' own 8-bit files are.
std::vector<unsigned char> rgbBytes(const RenderImage &frame, PngColour colour) {
    std::vector<unsigned char> rgb(static_cast<size_t>(frame.width) * frame.height * 3);
    for (size_t i = 0, n = static_cast<size_t>(frame.width) * frame.height; i < n; ++i)
        for (size_t c = 0; c < 3; ++c) {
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
    if (gif_)
        library_->gifDestroy(gif_);
}

void AnimatedPreview::add(const RenderImage &frame) {
    ImageLibraryMessage error;
    if (!gif_) {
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
    writeImageFile(path_, std::vector<unsigned char>(bytes, bytes + size));
}

ContactSheet::ContactSheet(std::string path, PngColour colour)
    : path_(std::move(path)), colour_(colour) {
    resolveDepth(path_, std::nullopt); // a name the writer takes, before any work
    library_ = &imageLibrary();        // it scales the frames
}

void ContactSheet::add(const RenderImage &frame) {
    const int w = std::min(frame.width, kThumbnailWidth);
    const int h = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(frame.height) * w / frame.width)));
    RenderImage thumbnail(w, h);
    const RenderImage flat = overBlack(frame); // scaled as it is seen
    if (w == frame.width && h == frame.height) {
        thumbnail.pixels = flat.pixels;
    } else {
        ImageLibraryMessage error;
        const int status =
            library_->scaleRgba(flat.pixels.data(), frame.width, frame.height,
                                thumbnail.pixels.data(), w, h, ImageLibraryMessage::take, &error);
        if (status != ONDLE_IMAGE_OK)
            throw ImageWriteError(failure(status, path_ + ": cannot scale a frame down", error));
    }
    thumbnails_.push_back(std::move(thumbnail));
}

void ContactSheet::finish() {
    if (thumbnails_.empty())
        throw ImageWriteError(path_ + ": no frames to show");
    const int tw = thumbnails_.front().width, th = thumbnails_.front().height;
    const int n = static_cast<int>(thumbnails_.size());
    const int columns = std::min(n, kSheetColumns);
    const int rows = (n + columns - 1) / columns;
    RenderImage sheet(kSheetGap + columns * (tw + kSheetGap), kSheetGap + rows * (th + kSheetGap));
    for (size_t i = 0; i < sheet.pixels.size(); i += 4)
        sheet.pixels[i] = sheet.pixels[i + 1] = sheet.pixels[i + 2] = 0.12f,
        sheet.pixels[i + 3] = 1;
    for (int k = 0; k < n; ++k) {
        const RenderImage &t = thumbnails_[static_cast<size_t>(k)];
        const int x0 = kSheetGap + (k % columns) * (tw + kSheetGap);
        const int y0 = kSheetGap + (k / columns) * (th + kSheetGap);
        for (int y = 0; y < std::min(th, t.height); ++y)
            for (int x = 0; x < std::min(tw, t.width); ++x) {
                const float *p = t.at(x, y);
                float *o = sheet.at(x0 + x, y0 + y);
                // Frames over black, as they are rendered.
                for (int c = 0; c < 3; ++c)
                    o[c] = p[c];
                o[3] = 1.0f;
            }
    }
    writeImage(path_, sheet, std::nullopt, PngCompression::Fast, colour_);
}

} // namespace hostsim
