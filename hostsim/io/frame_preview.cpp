#include "hostsim/io/frame_preview.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>

#include <algorithm>
#include <cmath>

#include "hostsim/io/atomic_file.h"
#include "hostsim/io/image_writer.h"

namespace hostsim {

namespace {

constexpr int kSheetColumns = 6;
constexpr int kThumbnailWidth = 320;
constexpr int kSheetGap = 4;

// RGB bytes of a frame on black: what the background leaves is black already.
std::vector<unsigned char> rgbBytes(const RenderImage &frame) {
    std::vector<unsigned char> rgb(static_cast<size_t>(frame.width) * frame.height * 3);
    for (size_t i = 0, n = static_cast<size_t>(frame.width) * frame.height; i < n; ++i)
        for (size_t c = 0; c < 3; ++c)
            rgb[3 * i + c] = static_cast<unsigned char>(
                std::lround(std::clamp(frame.pixels[4 * i + c], 0.0f, 1.0f) * 255.0f));
    return rgb;
}

} // namespace

bool animatedGifWritable() {
    auto out = OIIO::ImageOutput::create("preview.gif");
    return out && out->supports("multiimage") && out->supports("appendsubimage") &&
           out->supports("ioproxy");
}

AnimatedPreview::AnimatedPreview(std::string path, double fps) : path_(std::move(path)), fps_(fps) {
    if (lowerExtension(path_) != ".gif")
        throw ImageWriteError(path_ + ": the animated preview is a GIF image (name it .gif)");
    if (!animatedGifWritable())
        throw ImageWriteError(path_ + ": this build of OpenImageIO cannot write animated GIF "
                                      "(use --sheet for a contact sheet instead)");
}

AnimatedPreview::~AnimatedPreview() = default;

void AnimatedPreview::add(const RenderImage &frame) {
    OIIO::ImageSpec header(frame.width, frame.height, 3, OIIO::TypeDesc::UINT8);
    // GIF keeps a delay in hundredths of a second, which this rate becomes.
    const int rate[2] = {static_cast<int>(std::lround(fps_ * 1000.0)), 1000};
    header.attribute("FramesPerSecond", OIIO::TypeRational, rate);
    header.attribute("gif:LoopCount", 0); // play on and on
    if (!out_) {
        out_ = OIIO::ImageOutput::create(path_);
        bytes_ = std::make_unique<OIIO::Filesystem::IOVecOutput>();
        if (!out_ || !out_->set_ioproxy(bytes_.get()) || !out_->open(path_, header))
            throw ImageWriteError(path_ + ": cannot start the animated preview" +
                                  (out_ ? " (" + out_->geterror() + ")" : std::string()));
        width_ = frame.width;
        height_ = frame.height;
    } else {
        if (frame.width != width_ || frame.height != height_)
            throw ImageWriteError(path_ + ": the frames of a preview must have one size");
        if (!out_->open(path_, header, OIIO::ImageOutput::AppendSubimage))
            throw ImageWriteError(path_ + ": cannot add a frame (" + out_->geterror() + ")");
    }
    const std::vector<unsigned char> rgb = rgbBytes(frame);
    if (!out_->write_image(OIIO::TypeDesc::UINT8, rgb.data()))
        throw ImageWriteError(path_ + ": cannot add a frame (" + out_->geterror() + ")");
}

void AnimatedPreview::finish() {
    if (!out_)
        throw ImageWriteError(path_ + ": no frames to show");
    if (!out_->close())
        throw ImageWriteError(path_ + ": writing failed (" + out_->geterror() + ")");
    const std::vector<unsigned char> &bytes = bytes_->buffer();
    try {
        writeFileAtomically(path_, bytes.data(), bytes.size());
    } catch (const FileWriteError &e) {
        throw ImageWriteError(e.what());
    }
}

ContactSheet::ContactSheet(std::string path) : path_(std::move(path)) {
    resolveDepth(path_, std::nullopt); // a name the writer takes, before any work
}

void ContactSheet::add(const RenderImage &frame) {
    const int w = std::min(frame.width, kThumbnailWidth);
    const int h = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(frame.height) * w / frame.width)));
    OIIO::ImageBuf source(OIIO::ImageSpec(frame.width, frame.height, 4, OIIO::TypeDesc::FLOAT),
                          const_cast<float *>(frame.pixels.data()));
    OIIO::ImageBuf scaled;
    if (w == frame.width && h == frame.height)
        scaled.copy(source);
    else if (!OIIO::ImageBufAlgo::resize(scaled, source, "", 0.0f,
                                         OIIO::ROI(0, w, 0, h, 0, 1, 0, 4)))
        throw ImageWriteError(path_ + ": cannot scale a frame down");
    RenderImage thumbnail(w, h);
    scaled.get_pixels(OIIO::ROI(0, w, 0, h, 0, 1, 0, 4), OIIO::TypeDesc::FLOAT,
                      thumbnail.pixels.data());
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
    writeImage(path_, sheet);
}

} // namespace hostsim
