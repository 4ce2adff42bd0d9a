#include "hostsim/io/image_writer.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cctype>

#include "hostsim/io/atomic_file.h"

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

} // namespace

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
                                       std::optional<SampleDepth> requested) {
    const SampleDepth depth = resolveDepth(path, requested);
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
        throw ImageWriteError(path + ": nothing to write");

    std::vector<float> pixels = image.pixels;
    if (depth != SampleDepth::Float)
        for (float &v : pixels)
            v = std::clamp(v, 0.0f, 1.0f);

    const OIIO::TypeDesc format = depth == SampleDepth::Uint8    ? OIIO::TypeDesc::UINT8
                                  : depth == SampleDepth::Uint16 ? OIIO::TypeDesc::UINT16
                                                                 : OIIO::TypeDesc::FLOAT;
    // Into memory: OpenImageIO's PNG writer does not report a short write,
    // so the bytes reach the file through a writer that checks each one.
    OIIO::Filesystem::IOVecOutput memory;
    auto out = OIIO::ImageOutput::create(path, &memory);
    if (!out || !out->supports("ioproxy"))
        throw ImageWriteError(path + ": cannot write this image type");
    OIIO::ImageSpec header(image.width, image.height, 4, format);
    header.alpha_channel = 3;
    if (!out->open(path, header))
        throw ImageWriteError(path + ": cannot encode the image (" + out->geterror() + ")");
    const bool written = out->write_image(OIIO::TypeDesc::FLOAT, pixels.data());
    const std::string why = written ? std::string() : out->geterror();
    const bool closed = out->close();
    if (!written || !closed)
        throw ImageWriteError(path + ": cannot encode the image (" +
                              (why.empty() ? out->geterror() : why) + ")");
    return std::move(memory.buffer());
}

void writeImage(const std::string &path, const RenderImage &image,
                std::optional<SampleDepth> requested) {
    const std::vector<unsigned char> bytes = encodeImage(path, image, requested);
    try {
        writeFileAtomically(path, bytes.data(), bytes.size());
    } catch (const FileWriteError &e) {
        throw ImageWriteError(e.what());
    }
}

} // namespace hostsim
