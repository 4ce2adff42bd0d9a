// A contact sheet: frames over black (their colour weighted by their
// alpha), scaled down to thumbnails (at most 320 wide) in rows of up to six,
// the first at the top left, on a dark grey ground.
//
// The sheet's size is known from the number of frames and their size, so
// each thumbnail goes into the sheet's own samples as it is added (8-bit
// samples for a PNG, floats for an EXR) and no frame is kept: the memory is
// the sheet's, counted when it is made against the budget it is given.
// Uses the image module (hostsim/io/image_library.h) to scale, and loads it
// when it is made: throws ImageLibraryError when it cannot be loaded.
#ifndef HOSTSIM_IO_CONTACT_SHEET_H
#define HOSTSIM_IO_CONTACT_SHEET_H

#include <cstdint>
#include <string>
#include <vector>

#include "hostsim/base/render_image.h"
#include "hostsim/imageio/image_library_abi.h"
#include "hostsim/io/colour_encoding.h"
#include "hostsim/io/image_writer.h"

namespace hostsim {

class ContactSheet {
public:
    // A sheet of `frames` frames of frameWidth x frameHeight; `colour`: how
    // a PNG sheet stores and tags the frames. Throws ImageWriteError for a
    // name the image writer does not take, and for a sheet whose samples
    // need more than `budget` bytes.
    ContactSheet(std::string path, std::size_t frames, int frameWidth, int frameHeight,
                 std::uint64_t budget, PngColour colour = PngColour::Untagged);

    // The bytes the sheet of such frames holds while it is made.
    static std::uint64_t bytesFor(const std::string &path, std::size_t frames, int frameWidth,
                                  int frameHeight);

    // The next frame; one of another size is scaled to the first's
    // thumbnail. Throws ImageWriteError past the number of frames.
    void add(const RenderImage &frame);
    void finish(); // throws ImageWriteError; nothing to write without frames

private:
    struct Layout {
        int thumbWidth = 0, thumbHeight = 0, columns = 0, rows = 0, width = 0, height = 0;
    };
    static Layout layoutFor(std::size_t frames, int frameWidth, int frameHeight);
    void place(const RenderImage &thumbnail, std::size_t slot);
    float shown(float linear) const;

    std::string path_;
    SampleDepth depth_;
    PngColour colour_;
    std::size_t frames_, added_ = 0;
    Layout layout_;
    const OndleImageLibrary *library_ = nullptr;
    std::vector<unsigned char> bytes_; // PNG: the file's RGBA rows
    RenderImage floats_;               // EXR
};

} // namespace hostsim

#endif
