/*
 * Turns a RenderImage into the bytes of an image file and puts them on disk. writeImage runs
 * encodeImage and hands its result to writeImageFile, so encoding is over before the file is
 * touched. encodeImage settles the sample depth first, then gives float samples to the EXR encoder
 * and integer ones to the PNG encoder, which fetches its rows through the function pngRow builds.
 * Encoder and file errors are turned into ImageWriteError, so a caller has one type to catch.
 */
#include "hostsim/io/image_writer.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "hostsim/io/atomic_file.h"
#include "hostsim/io/exr_encoder.h"
#include "hostsim/io/integer_samples.h"

namespace hostsim {

// The dot counts only when it comes after the last slash: "out.d/map" has its dot at 3 and its
// slash at 5, so it has no extension, while "out.d/Map.PNG" gives ".png".
std::string lowerExtension(const std::string &path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = path.substr(dot);
    // The characters go through unsigned char because std::tolower is undefined for negative
    // values, which bytes of non-ASCII names can be where char is signed.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

namespace {

// Row y of an image as a PNG file stores it: 8- or 16-bit samples (the
// latter big-endian), converted as the row is asked for, so the encoder's
// threads convert their own rows and no converted copy of the image is made.
std::function<void(int, unsigned char *)> pngRow(const RenderImage &image, SampleDepth depth,
                                                 PngColour colour) {
    const std::size_t values = static_cast<std::size_t>(image.width) * 4;
    if (colour == PngColour::Srgb) {
        // Colour through the curve, alpha as it is.
        const bool eight = depth == SampleDepth::Uint8;
        // The returned function holds the image by reference, so the image must outlive it. It
        // reads only shared data and writes only to `out`, which needs one byte per value at 8
        // bits and two at 16.
        return [&image, values, eight](int y, unsigned char *out) {
            const float *in = image.at(0, y);
            for (std::size_t i = 0; i < values; ++i) {
                // Values run R, G, B, A, so indexes 3, 7, 11 and so on are alpha and skip the
                // curve.
                const float v = i % 4 == 3 ? in[i] : srgbFromLinear(in[i]);
                if (eight) {
                    out[i] = toUint8Sample(v);
                    continue;
                }
                const std::uint16_t w = toUint16Sample(v);
                // High byte first: the sample 0x1234 is stored as 0x12, 0x34 whatever the byte
                // order of the machine.
                out[2 * i] = static_cast<unsigned char>(w >> 8);
                out[2 * i + 1] = static_cast<unsigned char>(w);
            }
        };
    }
    if (depth == SampleDepth::Uint8)
        return [&image, values](int y, unsigned char *out) {
            const float *in = image.at(0, y);
            for (std::size_t i = 0; i < values; ++i)
                out[i] = toUint8Sample(in[i]);
        };
    return [&image, values](int y, unsigned char *out) {
        const float *in = image.at(0, y);
        for (std::size_t i = 0; i < values; ++i) {
            const std::uint16_t v = toUint16Sample(in[i]);
            out[2 * i] = static_cast<unsigned char>(v >> 8);
            out[2 * i + 1] = static_cast<unsigned char>(v);
        }
    };
}

} // namespace

std::optional<PngCompression> pngCompressionByName(const std::string &name) {
    if (name == "fast")
        return PngCompression::Fast;
    if (name == "smallest")
        return PngCompression::Smallest;
    return std::nullopt;
}

std::optional<SampleDepth> depthByName(const std::string &name) {
    if (name == "8")
        return SampleDepth::Uint8;
    if (name == "16")
        return SampleDepth::Uint16;
    if (name == "float" || name == "32")
        return SampleDepth::Float;
    return std::nullopt;
}

SampleDepth resolveDepth(const std::string &path, std::optional<SampleDepth> requested) {
    const std::string ext = lowerExtension(path);
    if (ext == ".exr")
        return requested.value_or(SampleDepth::Float);
    if (ext == ".png") {
        const SampleDepth d = requested.value_or(SampleDepth::Uint8);
        if (d == SampleDepth::Float)
            throw ImageWriteError(path + ": PNG holds 8 or 16 bits per sample; use .exr for float",
                                  FailureKind::BadInput);
        return d;
    }
    throw ImageWriteError(path + ": unknown image type \"" + ext +
                              "\" (use .png, or .exr for float)",
                          FailureKind::BadInput);
}

std::vector<unsigned char> encodeImage(const std::string &path, const RenderImage &image,
                                       std::optional<SampleDepth> requested, PngCompression png,
                                       PngColour colour) {
    const SampleDepth depth = resolveDepth(path, requested);
    // The encoders get a bare pointer or row function, so a pixel buffer of the wrong length must
    // stop here: a 2 by 3 image needs exactly 24 floats. The cast comes first so that the product
    // is computed in size_t and not in int.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
        throw ImageWriteError(path + ": nothing to write");

    try {
        if (depth == SampleDepth::Float)
            return encodeExr(image.width, image.height, image.pixels.data());
        PngRows rows;
        rows.width = image.width;
        rows.height = image.height;
        rows.bitsPerSample = depth == SampleDepth::Uint8 ? 8 : 16;
        // The same `colour` picks the curve here and the chunks below; the two must stay in step,
        // or the file would be tagged as something its samples are not.
        rows.row = pngRow(image, depth, colour);
        rows.chunks = colourChunks(colour);
        return encodePng(rows, png);
    } catch (const PngEncodeError &e) {
        throw ImageWriteError(path + ": cannot encode the image (" + e.what() + ")");
    } catch (const ExrEncodeError &e) {
        throw ImageWriteError(path + ": cannot encode the image (" + e.what() + ")");
    }
}

void writeImage(const std::string &path, const RenderImage &image,
                std::optional<SampleDepth> requested, PngCompression png, PngColour colour) {
    // A failed encoding throws before writeImageFile is entered, so a file already at `path` stays
    // as it was.
    writeImageFile(path, encodeImage(path, image, requested, png, colour));
}

void writeImageFile(const std::string &path, const std::vector<unsigned char> &bytes) {
    try {
        writeFileAtomically(path, bytes.data(), bytes.size());
    } catch (const FileWriteError &e) {
        throw ImageWriteError(e.what());
    }
}

} // namespace hostsim
