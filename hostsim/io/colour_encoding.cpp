/*
 * Decides how a pass's samples are stored in a PNG and which chunks declare it. pngColourFor turns
 * the setting and the kind of pass into a PngColour, and colourChunks turns that into chunks.
 * srgbFromLinear is the matching curve, which the caller applies to the samples itself. Nothing
 * here keeps state.
 */
#include "hostsim/io/colour_encoding.h"

#include <cmath>
#include <cstdint>

namespace hostsim {

namespace {

// PNG integers are big-endian: 45455 is appended as the bytes 00 00 B1 8F.
void putU32(std::vector<unsigned char> &out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

PngChunk chunk(const char (&type)[5], std::initializer_list<std::uint32_t> words) {
    PngChunk c;
    for (int i = 0; i < 4; ++i)
        c.type[i] = type[i];
    for (const std::uint32_t w : words)
        putU32(c.data, w);
    return c;
}

} // namespace

float srgbFromLinear(float linear) {
    // The negated test also catches NaN, which would fail a plain linear <= 0 and reach std::pow.
    if (!(linear > 0.0f))
        return 0.0f;
    if (linear >= 1.0f)
        return 1.0f;
    if (linear <= 0.0031308f)
        return 12.92f * linear;
    return 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

std::vector<PngChunk> colourChunks(PngColour colour) {
    switch (colour) {
    case PngColour::Untagged:
        return {};
    case PngColour::Srgb: {
        PngChunk srgb;
        for (int i = 0; i < 4; ++i)
            srgb.type[i] = "sRGB"[i];
        srgb.data = {0}; // rendering intent: perceptual
        // The values the PNG standard gives for sRGB: gamma 1 / 2.2 (times
        // 100 000), and the primaries' and white point's chromaticities.
        return {srgb, chunk("gAMA", {45455}),
                chunk("cHRM", {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000})};
    }
    case PngColour::Data:
        return {chunk("gAMA", {100000})};
    }
    return {};
}

RenderImage premultipliedByAlpha(const RenderImage &image) {
    RenderImage out = image;
    // Alpha is read but not changed, so the three colour samples share one weight: 0.8 at alpha
    // 0.5 becomes 0.4.
    for (size_t i = 0; i + 3 < out.pixels.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            out.pixels[i + c] *= out.pixels[i + 3];
    return out;
}

std::optional<PngColour> pngColourFor(const std::string &setting, bool colourPass) {
    if (setting == "linear")
        return PngColour::Untagged;
    if (setting == "srgb")
        return colourPass ? PngColour::Srgb : PngColour::Data;
    return std::nullopt;
}

} // namespace hostsim
