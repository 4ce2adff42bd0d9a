/*
 * Builds one image out of many frames, writing each into its own cell as it arrives. The
 * constructor fixes the layout, checks the memory it needs and fills the sheet with the ground
 * colour; add() flattens and scales a frame and hands it to place(); finish() writes the result.
 * The sample depth that follows from the path decides which buffer is in use: floats_ for float
 * samples, otherwise bytes_, which already holds samples as the PNG stores them. The counter
 * added_ is both the next free cell and the check against too many frames.
 */
#include "hostsim/io/contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "hostsim/base/memory_size.h"
#include "hostsim/io/image_library.h"
#include "hostsim/io/integer_samples.h"
#include "hostsim/io/png_encoder.h"

namespace hostsim {

namespace {

constexpr int kSheetColumns = 6;
constexpr int kThumbnailWidth = 320;
constexpr int kSheetGap = 4;
constexpr float kGround = 0.12f;

int bytesPerSample(SampleDepth depth) {
    return depth == SampleDepth::Float ? 4 : depth == SampleDepth::Uint16 ? 2 : 1;
}

// A frame over black: its colour weighted by its alpha (the coverage of an
// antialiased edge; what the background leaves is black already), opaque.
RenderImage overBlack(const RenderImage &frame) {
    // The colour must be weighted before alpha is overwritten, since the weight is that alpha.
    RenderImage flat = premultipliedByAlpha(frame);
    for (size_t i = 3; i < flat.pixels.size(); i += 4)
        flat.pixels[i] = 1.0f;
    return flat;
}

// Stores v as the file holds a sample of this depth (16 bits big-endian).
void putSample(unsigned char *out, SampleDepth depth, float v) {
    if (depth == SampleDepth::Uint8) {
        *out = toUint8Sample(v);
    } else {
        const std::uint16_t s = toUint16Sample(v);
        out[0] = static_cast<unsigned char>(s >> 8);
        out[1] = static_cast<unsigned char>(s);
    }
}

} // namespace

// Zero frames or an empty frame size gives a layout of zeros, which the constructor takes as
// nothing to allocate.
ContactSheet::Layout ContactSheet::layoutFor(std::size_t frames, int frameWidth, int frameHeight) {
    Layout l;
    if (frames == 0 || frameWidth <= 0 || frameHeight <= 0)
        return l;
    // Frames are shrunk but not enlarged: 1920 x 1080 becomes 320 x 180, while a 200 wide frame
    // keeps its size. The height is at least 1 because a very wide frame, say 4000 x 4, would
    // otherwise round to 0.
    l.thumbWidth = std::min(frameWidth, kThumbnailWidth);
    l.thumbHeight = std::max(1, static_cast<int>(std::lround(static_cast<double>(frameHeight) *
                                                             l.thumbWidth / frameWidth)));
    // A sheet with fewer than six frames is only as wide as its frames need.
    l.columns = static_cast<int>(std::min<std::size_t>(frames, kSheetColumns));
    // Division rounded up, so a part-filled last row counts: 8 frames in 6 columns give (8 + 5) /
    // 6 = 2 rows.
    const std::size_t rows =
        (frames + static_cast<std::size_t>(l.columns) - 1) / static_cast<std::size_t>(l.columns);
    // A range holds at most ten million frames: the height stays an int.
    l.rows = static_cast<int>(rows);
    // One gap at the left edge and one after each column: six thumbnails of 320 take 4 + 6 * 324 =
    // 1948.
    l.width = kSheetGap + l.columns * (l.thumbWidth + kSheetGap);
    l.height = static_cast<int>(std::min<std::size_t>(
        kSheetGap + rows * static_cast<std::size_t>(l.thumbHeight + kSheetGap), 0x7fffffff));
    return l;
}

std::uint64_t ContactSheet::bytesFor(const std::string &path, std::size_t frames, int frameWidth,
                                     int frameHeight) {
    const Layout l = layoutFor(frames, frameWidth, frameHeight);
    const SampleDepth depth = resolveDepth(path, std::nullopt);
    return pixelBytes(l.width, l.height, 4 * static_cast<std::uint64_t>(bytesPerSample(depth)));
}

// The path argument is moved from first, so everything after it must read path_. This relies on
// path_ being declared before depth_ in the class, as members are initialised in that order.
ContactSheet::ContactSheet(std::string path, std::size_t frames, int frameWidth, int frameHeight,
                           std::uint64_t budget, PngColour colour)
    : path_(std::move(path)), depth_(resolveDepth(path_, std::nullopt)), colour_(colour),
      frames_(frames), layout_(layoutFor(frames, frameWidth, frameHeight)) {
    const std::uint64_t needs = bytesFor(path_, frames, frameWidth, frameHeight);
    // Checked before the sheet's samples are allocated, so a sheet over the budget fails without
    // taking the memory.
    if (needs > budget)
        throw ImageWriteError(
            path_ + ": a contact sheet of " + std::to_string(frames) + " frames needs " +
                formatBytes(needs) + ", more than the " + formatBytes(budget) +
                " that --max-memory leaves for it (render fewer frames per sheet, "
                "or raise --max-memory)",
            FailureKind::BadInput);
    library_ = &imageLibrary(); // it scales the frames
    // With no frames there is no buffer to fill; add() and finish() then both throw before
    // touching one.
    if (layout_.width == 0)
        return;
    if (depth_ == SampleDepth::Float) {
        floats_ = RenderImage(layout_.width, layout_.height);
        // Float samples stay linear, so the ground is stored as it is, without shown().
        for (size_t i = 0; i < floats_.pixels.size(); i += 4)
            floats_.pixels[i] = floats_.pixels[i + 1] = floats_.pixels[i + 2] = kGround,
            floats_.pixels[i + 3] = 1;
        return;
    }
    const int b = bytesPerSample(depth_);
    std::vector<unsigned char> ground(4 * static_cast<size_t>(b));
    // The ground pixel is encoded once and then copied over the sheet. It goes through shown()
    // like the frames' colour, so that both are on the same scale: under Srgb, 0.12 is stored as
    // about 0.38. Alpha is coverage and skips the curve.
    for (int c = 0; c < 4; ++c)
        putSample(&ground[static_cast<size_t>(c * b)], depth_, c < 3 ? shown(kGround) : 1.0f);
    bytes_.resize(static_cast<size_t>(needs));
    for (size_t i = 0; i < bytes_.size(); i += ground.size())
        std::memcpy(&bytes_[i], ground.data(), ground.size());
}

void ContactSheet::add(const RenderImage &frame) {
    // This check keeps place() inside the sheet, which has cells for frames_ frames only.
    if (added_ >= frames_)
        throw ImageWriteError(path_ + ": more frames than the sheet was made for");
    const int w = layout_.thumbWidth, h = layout_.thumbHeight;
    const RenderImage flat = overBlack(frame); // scaled as it is seen
    // A frame already at thumbnail size needs no resampling and goes in sample for sample.
    if (w == frame.width && h == frame.height) {
        place(flat, added_++);
        return;
    }
    RenderImage thumbnail(w, h);
    ImageLibraryMessage error;
    const int status =
        library_->scaleRgba(flat.pixels.data(), frame.width, frame.height, thumbnail.pixels.data(),
                            w, h, ImageLibraryMessage::take, &error);
    // Running out of memory stays a std::bad_alloc, so callers can tell it from an image that
    // cannot be scaled.
    if (status == ONDLE_IMAGE_OUT_OF_MEMORY)
        throw std::bad_alloc();
    if (status != ONDLE_IMAGE_OK)
        throw ImageWriteError(path_ + ": cannot scale a frame down" +
                              (error.text.empty() ? "" : " (" + error.text + ")"));
    // The counter moves only once scaling has succeeded, so a frame that fails leaves its cell
    // free for the next one.
    place(thumbnail, added_++);
}

float ContactSheet::shown(float linear) const {
    // A PNG's colour samples as the image writer stores them.
    return colour_ == PngColour::Srgb ? srgbFromLinear(linear) : linear;
}

// Cells fill left to right, then down. With six columns of 320 x 180, slot 7 is column 1 of row 1:
// x0 = 4 + 324 = 328 and y0 = 4 + 184 = 188.
void ContactSheet::place(const RenderImage &t, std::size_t slot) {
    const int x0 = kSheetGap + static_cast<int>(slot % static_cast<size_t>(layout_.columns)) *
                                   (layout_.thumbWidth + kSheetGap);
    const size_t y0 = kSheetGap + slot / static_cast<size_t>(layout_.columns) *
                                      static_cast<size_t>(layout_.thumbHeight + kSheetGap);
    const int b = bytesPerSample(depth_);
    const size_t rowBytes = static_cast<size_t>(layout_.width) * 4 * static_cast<size_t>(b);
    for (int y = 0; y < std::min(layout_.thumbHeight, t.height); ++y)
        for (int x = 0; x < std::min(layout_.thumbWidth, t.width); ++x) {
            const float *p = t.at(x, y);
            // Frames over black, as they are rendered.
            if (depth_ == SampleDepth::Float) {
                float *o = floats_.at(x0 + x, static_cast<int>(y0) + y);
                o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = 1.0f;
                continue;
            }
            // Rows are packed without padding, four samples to a pixel; finish() copies them out
            // with the same row size.
            unsigned char *o = &bytes_[(y0 + static_cast<size_t>(y)) * rowBytes +
                                       static_cast<size_t>(x0 + x) * 4 * static_cast<size_t>(b)];
            for (int c = 0; c < 4; ++c)
                putSample(o + c * b, depth_, c < 3 ? shown(p[c]) : 1.0f);
        }
}

void ContactSheet::finish() {
    // Fewer frames than announced are accepted, and their cells keep the ground colour; only a
    // sheet with none is refused.
    if (added_ == 0)
        throw ImageWriteError(path_ + ": no frames to show");
    if (depth_ == SampleDepth::Float) {
        writeImage(path_, floats_, std::nullopt, PngCompression::Fast, colour_);
        return;
    }
    PngRows rows;
    rows.width = layout_.width;
    rows.height = layout_.height;
    rows.bitsPerSample = 8 * bytesPerSample(depth_);
    const size_t rowBytes =
        static_cast<size_t>(layout_.width) * 4 * static_cast<size_t>(bytesPerSample(depth_));
    // The samples were encoded in place(), so a row is a plain copy. The lambda refers to this
    // object and to the local rowBytes, so it must not be called after finish() returns.
    rows.row = [&](int y, unsigned char *out) {
        std::memcpy(out, &bytes_[static_cast<size_t>(y) * rowBytes], rowBytes);
    };
    rows.chunks = colourChunks(colour_);
    try {
        writeImageFile(path_, encodePng(rows, PngCompression::Fast));
    } catch (const PngEncodeError &e) {
        // Encoder failures are rethrown as ImageWriteError with the path, the type the class
        // reports its other write failures with.
        throw ImageWriteError(path_ + ": cannot encode the image (" + e.what() + ")");
    }
}

} // namespace hostsim
