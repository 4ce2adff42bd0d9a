#include "hostsim/io/image_writer.h"

#include <OpenImageIO/imageio.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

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

// OpenImageIO picks the format by extension, so the temporary name keeps it.
std::string temporaryName(const std::string &path) {
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + ".tmp-" + std::to_string(static_cast<long>(getpid())) + "-" + base;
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

void writeImage(const std::string &path, const RenderImage &image,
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
    const std::string tmp = temporaryName(path);
    auto out = OIIO::ImageOutput::create(tmp);
    if (!out)
        throw ImageWriteError(path + ": cannot write this image type");
    OIIO::ImageSpec spec(image.width, image.height, 4, format);
    spec.alpha_channel = 3;
    if (!out->open(tmp, spec)) {
        const std::string why = out->geterror();
        std::remove(tmp.c_str());
        throw ImageWriteError(path + ": cannot create the file (" + why + ")");
    }
    const bool written = out->write_image(OIIO::TypeDesc::FLOAT, pixels.data());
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
