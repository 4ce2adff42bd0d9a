#include "hostsim/cli/render_part.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "hostsim/cli/commands.h"
#include "hostsim/io/frame_sequence.h"
#include "hostsim/io/image_writer.h"
#include "hostsim/io/input_file.h"
#include "hostsim/render/exact_tile_plan.h"
#include "hostsim/render/renderer.h"

namespace hostsim {

const char *const kPartNoteKeyword = "ondle-render-part";

namespace {

constexpr int kMostParts = 100000;
constexpr int kLargestSide = 16384; // the largest image side the renderer makes

// A whole number written plainly (digits only, no sign, no leading zero
// unless it is 0), or none.
std::optional<long> plainNumber(const std::string &text) {
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    return std::strtol(text.c_str(), nullptr, 10);
}

} // namespace

PartSpec parsePartSpec(const std::string &text) {
    const auto slash = text.find('/');
    const auto k = plainNumber(text.substr(0, slash));
    const auto n = slash == std::string::npos ? std::nullopt : plainNumber(text.substr(slash + 1));
    if (!k || !n)
        throw PartError("--part " + text + ": give K/N, the K-th of N parts (e.g. 2/4)");
    if (*n < 1 || *n > kMostParts)
        throw PartError("--part " + text + ": the parts must be 1 to " +
                        std::to_string(kMostParts));
    if (*k < 1 || *k > *n)
        throw PartError("--part " + text + ": K must be from 1 to " + std::to_string(*n));
    return {static_cast<int>(*k), static_cast<int>(*n)};
}

FrameRange framesOfPart(const FrameRange &frames, const PartSpec &part) {
    const std::size_t n = frames.count(), parts = static_cast<std::size_t>(part.count);
    if (n < parts)
        throw PartError("--part " + std::to_string(part.index) + "/" + std::to_string(part.count) +
                        ": the range has only " + std::to_string(n) + " frame" +
                        (n == 1 ? "" : "s") + " for " + std::to_string(part.count) + " parts");
    const std::size_t k = static_cast<std::size_t>(part.index - 1);
    const std::size_t begin = k * n / parts, end = (k + 1) * n / parts;
    return {frames.at(begin), frames.at(end - 1), frames.step};
}

std::string partFileName(const std::string &output, const PartSpec &part) {
    const auto slash = output.find_last_of('/');
    const auto base = slash == std::string::npos ? 0 : slash + 1;
    if (output.find('#', base) == std::string::npos)
        return output;
    try {
        return frameFileName(output, part.index);
    } catch (const FrameRangeError &e) {
        throw PartError(e.what());
    }
}

PartNote stillPartNote(const PartSpec &part, int width, int height, const std::string &render,
                       const std::string &png, const std::string &colour) {
    const auto plan = tilePlanOfExactly(width, height, part.count);
    if (!plan)
        throw PartError("--part " + std::to_string(part.index) + "/" + std::to_string(part.count) +
                        ": a " + std::to_string(width) + " x " + std::to_string(height) +
                        " image cannot be split into " + std::to_string(part.count) + " tiles");
    PartNote note;
    note.part = part;
    note.fullWidth = width;
    note.fullHeight = height;
    note.tile = plan->piece(static_cast<std::size_t>(part.index - 1));
    note.render = render;
    note.png = png;
    note.colour = colour;
    return note;
}

std::string partNoteText(const PartNote &n) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "part %d/%d of %dx%d at %d,%d size %dx%d render %s png %s colour %s",
                  n.part.index, n.part.count, n.fullWidth, n.fullHeight, n.tile.x0, n.tile.y0,
                  n.tile.width(), n.tile.height(), n.render.c_str(), n.png.c_str(),
                  n.colour.c_str());
    return text;
}

std::optional<PartNote> parsePartNote(const std::string &text) {
    PartNote n;
    char render[17] = {}, png[16] = {}, colour[16] = {};
    int used = 0, width = 0, height = 0;
    if (text.size() > 200 ||
        std::sscanf(text.c_str(),
                    "part %d/%d of %dx%d at %d,%d size %dx%d render %16[0-9a-f] png %15[a-z] "
                    "colour %15[a-z]%n",
                    &n.part.index, &n.part.count, &n.fullWidth, &n.fullHeight, &n.tile.x0,
                    &n.tile.y0, &width, &height, render, png, colour, &used) != 11 ||
        static_cast<std::size_t>(used) != text.size())
        return std::nullopt;
    n.tile.x1 = n.tile.x0 + width;
    n.tile.y1 = n.tile.y0 + height;
    n.render = render;
    n.png = png;
    n.colour = colour;
    // The note must be one that this plan makes: then the parts of a set
    // that agree on the count and the size cover the image once.
    if (n.part.count < 1 || n.part.count > kMostParts || n.part.index < 1 ||
        n.part.index > n.part.count || n.fullWidth < 1 || n.fullWidth > kLargestSide ||
        n.fullHeight < 1 || n.fullHeight > kLargestSide)
        return std::nullopt;
    try {
        const PartNote planned =
            stillPartNote(n.part, n.fullWidth, n.fullHeight, n.render, n.png, n.colour);
        if (!(planned.tile == n.tile) || partNoteText(n) != text)
            return std::nullopt;
    } catch (const PartError &) {
        return std::nullopt;
    }
    return n;
}

std::string renderIdentity(const std::string &sceneBytes,
                           const std::vector<std::string> &settings) {
    // FNV-1a over the scene and each setting, each ended by a byte that no
    // setting holds, so that no two lists run together.
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto add = [&h](const std::string &s) {
        for (const unsigned char c : s) {
            h ^= c;
            h *= 0x100000001b3ull;
        }
        h ^= 0xff;
        h *= 0x100000001b3ull;
    };
    add(sceneBytes);
    for (const std::string &s : settings)
        add(s);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, h);
    return hex;
}

std::string stillRenderIdentity(const CommonOptions &common, const RenderOptions &options,
                                const RenderSettings &settings) {
    std::string scene;
    if (const auto why = readRegularFile(options.scene, scene))
        throw PartError(options.scene + " " + *why);
    const auto depth = resolveDepth(options.output, depthByName(options.depth));
    return renderIdentity(scene, {"pass " + options.pass, "input " + options.input,
                                  "size " + std::to_string(settings.width) + "x" +
                                      std::to_string(settings.height),
                                  "samples " + (options.samples ? std::to_string(*options.samples)
                                                                : std::string("scene")),
                                  "depth " + std::to_string(static_cast<int>(depth)),
                                  "png " + common.png, "colour " + common.colour});
}

} // namespace hostsim
