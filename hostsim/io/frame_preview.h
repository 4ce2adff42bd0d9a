// What a person looks at after rendering a frame range: an animated preview
// (a GIF that plays the frames at the scene's rate, where this build of
// OpenImageIO writes GIF), and a contact sheet (hostsim/io/contact_sheet.h).
// The preview collects the frames as they are rendered and is written,
// whole or not at all, by finish(). It uses the image module
// (hostsim/io/image_library.h) and loads it when it is made, before any
// frame is rendered: it throws ImageLibraryError when it cannot be loaded.
#ifndef HOSTSIM_IO_FRAME_PREVIEW_H
#define HOSTSIM_IO_FRAME_PREVIEW_H

#include <memory>
#include <string>
#include <vector>

#include "hostsim/base/render_image.h"
#include "hostsim/imageio/image_library_abi.h"
#include "hostsim/io/colour_encoding.h"

namespace hostsim {

// Whether this OpenImageIO writes GIF images with more than one frame.
// Throws ImageLibraryError when the image module cannot be loaded.
bool animatedGifWritable();

class AnimatedPreview {
public:
    // Throws ImageWriteError when `path` is not a .gif name or GIF cannot
    // be written here.
    // `colour`: how the frames are shown (Srgb: through the sRGB curve).
    AnimatedPreview(std::string path, double fps, PngColour colour = PngColour::Untagged);
    ~AnimatedPreview();
    AnimatedPreview(const AnimatedPreview &) = delete;
    AnimatedPreview &operator=(const AnimatedPreview &) = delete;

    // Every frame must have the first frame's size.
    void add(const RenderImage &frame);
    void finish(); // throws ImageWriteError; nothing to write without frames

private:
    std::string path_;
    double fps_;
    PngColour colour_;
    int width_ = 0, height_ = 0;
    const OndleImageLibrary *library_ = nullptr;
    OndleGifWriter *gif_ = nullptr;
};

} // namespace hostsim

#endif
