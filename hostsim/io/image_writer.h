// Writes rendered images: 8-bit PNG by default, 16-bit PNG, and float
// OpenEXR (the format normal maps keep best in). The image is encoded in
// memory first, on several threads (hostsim/io/png_encoder.h,
// hostsim/io/exr_encoder.h), and then written as a file that appears whole or
// not at all (hostsim/io/atomic_file.h).
#ifndef HOSTSIM_IO_IMAGE_WRITER_H
#define HOSTSIM_IO_IMAGE_WRITER_H

#include <optional>
#include <string>
#include <vector>

#include "hostsim/base/failure.h"
#include "hostsim/base/render_image.h"
#include "hostsim/io/colour_encoding.h"
#include "hostsim/io/png_encoder.h"

namespace hostsim {

// An image that cannot be written: an output failure, or bad input when
// its name or depth is one no writer takes.
class ImageWriteError : public Failure {
public:
    explicit ImageWriteError(const std::string &message, FailureKind kind = FailureKind::Output)
        : Failure(kind, message) {}
};

enum class SampleDepth { Uint8, Uint16, Float };

// The file name's extension in lower case with its dot (".png"), or empty.
std::string lowerExtension(const std::string &path);

// Parses "fast" or "smallest"; none for anything else.
std::optional<PngCompression> pngCompressionByName(const std::string &name);

// Parses "8", "16" or "float"; none for anything else.
std::optional<SampleDepth> depthByName(const std::string &name);

// The depth a file gets: `requested` when given, otherwise by extension
// (.exr: float, else 8 bit). Throws ImageWriteError for an extension that is
// neither .png nor .exr, and for a depth the format cannot hold.
SampleDepth resolveDepth(const std::string &path, std::optional<SampleDepth> requested);

// The file's bytes for RGBA pixels; values are clamped to 0..1 for integer
// depths (hostsim/io/integer_samples.h), and PNG keeps alpha as it is given,
// not multiplied into the colour. A PNG's colour is stored and tagged as
// `colour` says (hostsim/io/colour_encoding.h; alpha is never curved); an
// OpenEXR file is linear whatever it says. Throws ImageWriteError naming the
// file.
std::vector<unsigned char> encodeImage(const std::string &path, const RenderImage &image,
                                       std::optional<SampleDepth> depth = std::nullopt,
                                       PngCompression png = PngCompression::Fast,
                                       PngColour colour = PngColour::Untagged);

// Encodes and writes RGBA; values are clamped to 0..1 for integer depths. Throws
// ImageWriteError naming the file on failure, leaving no partial file.
void writeImage(const std::string &path, const RenderImage &image,
                std::optional<SampleDepth> depth = std::nullopt,
                PngCompression png = PngCompression::Fast, PngColour colour = PngColour::Untagged);

// Writes an encoded image's bytes as a file that appears whole or not at
// all. Throws ImageWriteError naming the file on failure.
void writeImageFile(const std::string &path, const std::vector<unsigned char> &bytes);

} // namespace hostsim

#endif
