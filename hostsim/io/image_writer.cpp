#include "hostsim/io/image_writer.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "hostsim/io/atomic_file.h"
#include "hostsim/render/parallel.h"

namespace hostsim {

std::string lowerExtension(const std::string &path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

namespace {

// zlib's levels and libpng's filter bits (png.h), as OpenImageIO's PNG
// writer takes them.
constexpr int kPngFilterUp = 0x20;
constexpr int kPngAllFilters = 0x08 | 0x10 | 0x20 | 0x40 | 0x80;

// The image's samples clamped to 0..1 and converted to the file's integer
// type by OpenImageIO's own conversion (so the values are the ones it would
// make from floats itself), rows shared among the threads. Writing from
// samples already in the file's type spares OpenImageIO a serial
// conversion of every scanline.
std::vector<unsigned char> integerSamples(const RenderImage &image, OIIO::TypeDesc format) {
    const size_t rowValues = static_cast<size_t>(image.width) * 4;
    std::vector<unsigned char> samples(rowValues * static_cast<size_t>(image.height) *
                                       format.size());
    parallelChunks(static_cast<size_t>(image.height), 8, 0, [&](size_t y0, size_t y1) {
        std::vector<float> row(rowValues);
        for (size_t y = y0; y != y1; ++y) {
            const float *in = image.pixels.data() + y * rowValues;
            for (size_t i = 0; i < rowValues; ++i)
                row[i] = std::clamp(in[i], 0.0f, 1.0f);
            OIIO::convert_pixel_values(OIIO::TypeDesc::FLOAT, row.data(), format,
                                       samples.data() + y * rowValues * format.size(),
                                       static_cast<int>(rowValues));
        }
    });
    return samples;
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
            throw ImageWriteError(path + ": PNG holds 8 or 16 bits per sample; use .exr for float");
        return d;
    }
    throw ImageWriteError(path + ": unknown image type \"" + ext +
                          "\" (use .png, or .exr for float)");
}

std::vector<unsigned char> encodeImage(const std::string &path, const RenderImage &image,
                                       std::optional<SampleDepth> requested, PngCompression png) {
    const SampleDepth depth = resolveDepth(path, requested);
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
        throw ImageWriteError(path + ": nothing to write");

    const OIIO::TypeDesc format = depth == SampleDepth::Uint8    ? OIIO::TypeDesc::UINT8
                                  : depth == SampleDepth::Uint16 ? OIIO::TypeDesc::UINT16
                                                                 : OIIO::TypeDesc::FLOAT;
    // Float goes out as it is; integer depths are converted once, here.
    std::vector<unsigned char> converted;
    if (depth != SampleDepth::Float)
        converted = integerSamples(image, format);
    const void *samples = depth == SampleDepth::Float
                              ? static_cast<const void *>(image.pixels.data())
                              : static_cast<const void *>(converted.data());
    // Into memory: OpenImageIO's PNG writer does not report a short write,
    // so the bytes reach the file through a writer that checks each one.
    OIIO::Filesystem::IOVecOutput memory;
    auto out = OIIO::ImageOutput::create(path, &memory);
    if (!out || !out->supports("ioproxy"))
        throw ImageWriteError(path + ": cannot write this image type");
    OIIO::ImageSpec header(image.width, image.height, 4, format);
    header.alpha_channel = 3;
    if (lowerExtension(path) == ".png") {
        header.attribute("png:compressionLevel", png == PngCompression::Fast ? 1 : 9);
        header.attribute("png:filter", png == PngCompression::Fast ? kPngFilterUp : kPngAllFilters);
    }
    if (!out->open(path, header))
        throw ImageWriteError(path + ": cannot encode the image (" + out->geterror() + ")");
    const bool written = out->write_image(format, samples);
    const std::string why = written ? std::string() : out->geterror();
    const bool closed = out->close();
    if (!written || !closed)
        throw ImageWriteError(path + ": cannot encode the image (" +
                              (why.empty() ? out->geterror() : why) + ")");
    return std::move(memory.buffer());
}

void writeImage(const std::string &path, const RenderImage &image,
                std::optional<SampleDepth> requested, PngCompression png) {
    const std::vector<unsigned char> bytes = encodeImage(path, image, requested, png);
    try {
        writeFileAtomically(path, bytes.data(), bytes.size());
    } catch (const FileWriteError &e) {
        throw ImageWriteError(e.what());
    }
}

} // namespace hostsim
