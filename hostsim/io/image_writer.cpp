#include "hostsim/io/image_writer.h"

#include <OpenImageIO/imageio.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "hostsim/render/parallel.h"

namespace hostsim {

namespace {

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

// A new, empty file beside the destination under a name nobody else holds
// (made exclusively, so a name planted in a shared folder cannot redirect the
// write), keeping the extension, by which OpenImageIO picks the format.
// Empty when the folder does not take new files.
std::string reserveTemporary(const std::string &path) {
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = base.find_last_of('.');
    const std::string ext = dot == std::string::npos ? "" : base.substr(dot);
    std::string name = dir + ".tmp-" + base.substr(0, dot) + ".XXXXXX" + ext;
    const int fd = mkstemps(name.data(), static_cast<int>(ext.size()));
    if (fd < 0)
        return "";
    // The finished image gets the permissions any new file of the user gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    return name;
}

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

void writeImage(const std::string &path, const RenderImage &image,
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
    auto out = OIIO::ImageOutput::create(path);
    if (!out)
        throw ImageWriteError(path + ": cannot write this image type");
    const std::string tmp = reserveTemporary(path);
    if (tmp.empty())
        throw ImageWriteError(path + ": cannot create a file in its folder");
    OIIO::ImageSpec header(image.width, image.height, 4, format);
    header.alpha_channel = 3;
    if (lowerExtension(path) == ".png") {
        header.attribute("png:compressionLevel", png == PngCompression::Fast ? 1 : 9);
        header.attribute("png:filter", png == PngCompression::Fast ? kPngFilterUp : kPngAllFilters);
    }
    if (!out->open(tmp, header)) {
        const std::string why = out->geterror();
        std::remove(tmp.c_str());
        throw ImageWriteError(path + ": cannot create the file (" + why + ")");
    }
    const bool written = out->write_image(format, samples);
    const std::string why = written ? std::string() : out->geterror();
    const bool closed = out->close();
    if (!written || !closed) {
        std::remove(tmp.c_str());
        throw ImageWriteError(path + ": writing failed (" + (why.empty() ? out->geterror() : why) +
                              ")");
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw ImageWriteError(path + ": cannot move the finished image into place");
    }
}

} // namespace hostsim
