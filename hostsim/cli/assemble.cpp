/*
 * Joins the parts of a split still into one PNG or EXR, or shows a range's frames as an animated
 * preview and a contact sheet. runAssemble picks the way from the outputs named. For a still,
 * readPart loads each file with its note, checkedSet checks that the parts belong together and
 * sorts them, and joined copies them into one full buffer and encodes it; the output is written
 * only after all that succeeded. Frames are read and handed on one at a time. Problems are thrown
 * as Failure, whose kind separates bad input from an output that cannot be made.
 */
#include "hostsim/cli/assemble.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "hostsim/base/failure.h"
#include "hostsim/base/thread_limit.h"
#include "hostsim/cli/exit_codes.h"
#include "hostsim/cli/output_checks.h"
#include "hostsim/cli/render_part.h"
#include "hostsim/io/atomic_file.h"
#include "hostsim/io/colour_encoding.h"
#include "hostsim/io/contact_sheet.h"
#include "hostsim/io/exr_decoder.h"
#include "hostsim/io/exr_encoder.h"
#include "hostsim/io/frame_preview.h"
#include "hostsim/io/image_library.h"
#include "hostsim/io/image_writer.h"
#include "hostsim/io/input_file.h"
#include "hostsim/io/png_decoder.h"
#include "hostsim/io/image_file.h"
#include "hostsim/scene/image.h"

namespace hostsim {

namespace {

constexpr int kLargestSide = 16384; // the largest image side the renderer makes

// One part file as read: its note and its samples at the file's own depth
// (8- or 16-bit PNG samples, EXR floats that hold the halves exactly).
struct PartFile {
    std::string path;
    PartNote note;
    bool exr = false;
    int bits = 8;   // PNG: 8 or 16
    bool half = false; // EXR: stored as halves
    // One of these three is filled: samples8 or samples16 for a PNG, by bits, and floats for an
    // EXR of either depth.
    std::vector<std::uint8_t> samples8;
    std::vector<std::uint16_t> samples16;
    std::vector<float> floats;
};

// Each byte is widened before its shift; as a plain int, a first byte of 128 or more would be
// shifted into the sign bit. The bytes 0, 0, 1, 2 give 258.
std::uint32_t bigEndian32(const unsigned char *p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The text of the PNG's tEXt chunk with the keyword, if any. The walk stops
// at the image data: the note is written before it. The chunks' CRCs are
// checked by the decoder, which reads the same bytes.
std::optional<std::string> pngText(const std::string &bytes, const std::string &keyword) {
    // The first chunk follows the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the
    // data and a 4-byte CRC, hence the 12 bytes counted around the data.
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + at);
        const std::size_t length = bigEndian32(p);
        // The loop condition keeps this subtraction from going below zero. A length that runs past
        // the end of the file ends the search, where substr would quietly return shortened data.
        if (length > bytes.size() - at - 12)
            return std::nullopt;
        const std::string type = bytes.substr(at + 4, 4);
        if (type == "IDAT" || type == "IEND")
            return std::nullopt;
        if (type == "tEXt") {
            // A tEXt chunk holds the keyword, a zero byte and the text. With a keyword of 3 bytes
            // the zero is at 3 and the text starts at 4.
            const std::string data = bytes.substr(at + 8, length);
            const auto nul = data.find('\0');
            if (nul != std::string::npos && data.compare(0, nul, keyword) == 0 &&
                nul == keyword.size())
                return data.substr(nul + 1);
        }
        at += 12 + length;
    }
    return std::nullopt;
}

Failure notAPart(const std::string &path, const std::string &why) {
    return Failure(FailureKind::BadInput, path + ": " + why);
}

// Loads one part and checks its note against its pixels, since joined places the samples by the
// note. The extension picks the decoder. A file without a note gets a message of its own, apart
// from the one for a damaged note.
PartFile readPart(const std::string &path) {
    PartFile part;
    part.path = path;
    std::string bytes;
    if (const auto why = readRegularFile(path, bytes))
        throw Failure(FailureKind::BadInput, path + " " + *why);
    const std::string ext = lowerExtension(path);
    std::optional<std::string> text;
    if (ext == ".png") {
        // Looked for before decoding, so an ordinary PNG is reported as no part without the cost
        // of unpacking it.
        text = pngText(bytes, kPartNoteKeyword);
        if (!text)
            throw notAPart(path, "no part of a still (it carries no ondle-render part note)");
        PngDecoder decoder;
        const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
        if (!decoder.open(data, bytes.size()))
            throw notAPart(path, "not a PNG this host reads, or damaged");
        const PngHeader &h = decoder.header();
        // Tested before the buffers are sized. At the largest side, 16384 x 16384 x 4 is 2^30
        // samples: 1 GiB at 8 bits, 2 GiB at 16.
        if (h.channels != 4 || h.width > kLargestSide || h.height > kLargestSide)
            throw notAPart(path, "not an RGBA image as render --part writes");
        part.bits = h.bitsPerSample;
        const std::size_t count = static_cast<std::size_t>(h.width) * h.height * 4;
        bool ok;
        if (part.bits == 8) {
            part.samples8.resize(count);
            ok = decoder.decode(part.samples8.data());
        } else {
            part.samples16.resize(count);
            ok = decoder.decode(part.samples16.data());
        }
        if (!ok)
            throw notAPart(path, "its image data is damaged");
        const auto note = parsePartNote(*text);
        // The PNG's header gives only its own size, so the tile's width and height are all that
        // can be compared; the tile's position comes from the note alone.
        if (!note || note->tile.width() != h.width || note->tile.height() != h.height)
            throw notAPart(path, "its part note is damaged or does not match its pixels");
        part.note = *note;
        return part;
    }
    if (ext == ".exr") {
        ExrImage image;
        try {
            image = decodeExr(bytes);
        } catch (const ExrDecodeError &e) {
            throw notAPart(path, std::string("cannot read it (") + e.what() + ")");
        }
        const auto found = image.attributes.find(kPartNoteKeyword);
        if (found == image.attributes.end())
            throw notAPart(path, "no part of a still (it carries no ondle-render part note)");
        const auto note = parsePartNote(found->second);
        // An EXR stores its place in the full image, so the whole rectangle is compared. The right
        // and bottom edges are one past the last pixel: x 20 with width 30 ends at 50.
        if (!note || note->fullWidth != image.fullWidth || note->fullHeight != image.fullHeight ||
            !(note->tile ==
              PixelRect{image.x, image.y, image.x + image.width, image.y + image.height}))
            throw notAPart(path, "its part note is damaged or does not match its data window");
        part.note = *note;
        part.exr = true;
        part.half = image.half;
        part.floats = std::move(image.rgba);
        return part;
    }
    throw notAPart(path, "a part is a .png or .exr file");
}

// Also serves as the comparison in checkedSet: 8-bit and 16-bit PNG parts, or half and float EXR
// parts, give different texts and so cannot be mixed.
std::string kind(const PartFile &p) {
    return p.exr ? (p.half ? "half EXR" : "float EXR") : std::to_string(p.bits) + "-bit PNG";
}

// The parts, each once, of one render: sorted by their number.
std::vector<PartFile> checkedSet(std::vector<PartFile> parts) {
    // The first file given is the measure for the others, so messages name it beside the one that
    // differs. The list must not be empty, which runAssemble sees to. This is a reference into
    // parts, so it must not be read once the sorting below moves the elements out.
    const PartFile &first = parts.front();
    const int count = first.note.part.count;
    std::map<int, std::size_t> byIndex;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const PartFile &p = parts[i];
        if (kind(p) != kind(first))
            throw Failure(FailureKind::BadInput, p.path + " is a " + kind(p) + ", " + first.path +
                                                  " a " + kind(first));
        if (p.note.render != first.note.render || p.note.part.count != count ||
            p.note.fullWidth != first.note.fullWidth || p.note.fullHeight != first.note.fullHeight)
            throw Failure(FailureKind::BadInput, p.path + " is a part of another render than " +
                                                  first.path);
        // emplace keeps the entry already there when the number is taken, so at->second is the
        // earlier file and the message can name both.
        const auto [at, fresh] = byIndex.emplace(p.note.part.index, i);
        if (!fresh)
            throw Failure(FailureKind::BadInput, "part " + std::to_string(p.note.part.index) + " of " +
                                                  std::to_string(count) + " is given twice: " +
                                                  parts[at->second].path + " and " + p.path);
    }
    std::string missing;
    int lacking = 0;
    // Every gap is counted but only the first ten are listed. With 2 and 5 absent from 8 parts,
    // the message reads "parts 2, 5 of 8 are missing"; with more than ten, the list ends in "...".
    for (int k = 1; k <= count; ++k)
        if (!byIndex.count(k) && ++lacking <= 10)
            missing += (missing.empty() ? "" : ", ") + std::to_string(k);
    if (lacking)
        throw Failure(FailureKind::BadInput,
                           std::string(lacking == 1 ? "part " : "parts ") + missing +
                               (lacking > 10 ? ", ..." : "") + " of " + std::to_string(count) +
                               (lacking == 1 ? " is" : " are") + " missing (from the render of " +
                               first.path + ")");
    std::vector<PartFile> sorted;
    // The map runs through its keys in rising order, so the result does not depend on the order of
    // the files on the command line.
    for (const auto &[k, i] : byIndex)
        sorted.push_back(std::move(parts[i]));
    return sorted;
}

// The still's file, encoded from the parts' own samples as a single run
// encodes its image.
std::vector<unsigned char> joined(const std::vector<PartFile> &parts, const std::string &output) {
    const PartNote &n = parts.front().note;
    const int width = n.fullWidth, height = n.fullHeight;
    const std::size_t values = static_cast<std::size_t>(width) * height * 4;
    // Copies a part's rows to their place in the full image; both buffers must have the same
    // element type, as the byte count is taken from samples. In an image 100 wide, row 2 of a tile
    // with x0 20, x1 50 and y0 10 goes from samples[240] to full[(12 * 100 + 20) * 4], which is
    // full[4880], 120 values long.
    const auto place = [&](auto &full, const PartFile &p, const auto &samples) {
        const PixelRect &w = p.note.tile;
        for (int y = 0; y < w.height(); ++y)
            std::memcpy(&full[(static_cast<std::size_t>(w.y0 + y) * width + w.x0) * 4],
                        &samples[static_cast<std::size_t>(y) * w.width() * 4],
                        static_cast<std::size_t>(w.width()) * 4 * sizeof(samples[0]));
    };
    try {
        // The first part can speak for all of them, as checkedSet let only one kind through.
        if (parts.front().exr) {
            std::vector<float> full(values);
            for (const PartFile &p : parts)
                place(full, p, p.floats);
            ExrLayout layout;
            // Parts stored as halves are written as halves again, and float parts keep their full
            // depth.
            layout.half = parts.front().half;
            return encodeExr(width, height, full.data(), layout);
        }
        PngRows rows;
        rows.width = width;
        rows.height = height;
        rows.bitsPerSample = parts.front().bits;
        const std::size_t rowValues = static_cast<std::size_t>(width) * 4;
        // Declared outside the branches because rows.row refers to them and is still called by
        // encodePng after the branch has ended.
        std::vector<std::uint8_t> full8;
        std::vector<std::uint16_t> full16;
        if (rows.bitsPerSample == 8) {
            full8.resize(values);
            for (const PartFile &p : parts)
                place(full8, p, p.samples8);
            rows.row = [&](int y, unsigned char *out) {
                std::memcpy(out, &full8[static_cast<std::size_t>(y) * rowValues], rowValues);
            };
        } else {
            full16.resize(values);
            for (const PartFile &p : parts)
                place(full16, p, p.samples16);
            // PNG stores 16-bit samples with the high byte first, whatever the machine's own
            // order: 0x1234 goes out as 0x12, 0x34.
            rows.row = [&](int y, unsigned char *out) {
                const std::uint16_t *in = &full16[static_cast<std::size_t>(y) * rowValues];
                for (std::size_t i = 0; i < rowValues; ++i) {
                    out[2 * i] = static_cast<unsigned char>(in[i] >> 8);
                    out[2 * i + 1] = static_cast<unsigned char>(in[i]);
                }
            };
        }
        const auto colour = pngColourByName(n.colour);
        // An unknown colour is refused, because a wrong tag would change how the pixels are shown.
        // This Failure is neither of the encode errors caught below, so it leaves as bad input.
        if (!colour)
            throw Failure(FailureKind::BadInput, parts.front().path + ": its part note names an "
                                                                   "unknown colour \"" +
                                                  n.colour + "\"");
        rows.chunks = colourChunks(*colour); // as a single run tags the file
        // An unknown compression name falls back to Fast: PNG compression is lossless, so the
        // choice affects size and time but not the pixels.
        return encodePng(rows, pngCompressionByName(n.png).value_or(PngCompression::Fast));
    } catch (const PngEncodeError &e) {
        throw Failure(FailureKind::Output, output + ": cannot encode the image (" + e.what() + ")");
    } catch (const ExrEncodeError &e) {
        throw Failure(FailureKind::Output, output + ": cannot encode the image (" + e.what() + ")");
    }
}

// `named`: the outputs asked for; an empty name is one not asked for.
void checkOutputs(const std::vector<std::string> &named, const std::vector<std::string> &inputs) {
    // Drops the empty names first, so that a preview without a sheet, or the reverse, is not
    // checked as a file with no name. Both callers run these checks before they read any input, so
    // an unusable output costs no decoding.
    std::vector<std::string> outputs;
    for (const std::string &p : named)
        if (!p.empty())
            outputs.push_back(p);
    try {
        for (const std::string &p : outputs)
            checkOutputFolder(p);
        refuseOutputsOverInputs(outputs, inputs);
    } catch (const OutputCheckError &e) {
        throw Failure(FailureKind::Output, e.what());
    }
}

int assembleStill(const CommonOptions &common, const AssembleOptions &options) {
    const std::string ext = lowerExtension(options.output);
    if (ext != ".png" && ext != ".exr")
        throw Failure(FailureKind::BadInput, options.output + ": unknown image type \"" + ext +
                                              "\" (use .png or .exr, as the parts)");
    checkOutputs({options.output}, options.files);
    std::vector<PartFile> read;
    for (const std::string &path : options.files)
        read.push_back(readPart(path));
    const std::vector<PartFile> parts = checkedSet(std::move(read));
    // The samples are copied, not converted between formats, so the output must be of the parts'
    // own type. This has to wait until the parts have been read.
    if ((ext == ".exr") != parts.front().exr)
        throw Failure(FailureKind::BadInput, options.output + ": the parts are " +
                                              kind(parts.front()) + " files");
    // The whole file is encoded in memory first, so an encoding error comes before the output is
    // touched.
    const std::vector<unsigned char> bytes = joined(parts, options.output);
    try {
        writeFileAtomically(options.output, bytes.data(), bytes.size());
    } catch (const FileWriteError &e) {
        throw Failure(FailureKind::Output, e.what());
    }
    if (!common.quiet)
        std::fprintf(stderr, "%zu parts: %s\n", parts.size(), options.output.c_str());
    return 0;
}

// A frame file as the renderer's image: the file's samples as floats.
RenderImage frameImage(const CommonOptions &common, const std::string &path) {
    Image image;
    std::string why;
    if (!readImageFile(path, image, common.maxImageMemory, &why))
        throw Failure(FailureKind::BadInput, path + ": " + why);
    // RenderImage holds four floats per pixel, so each pixel is one copy of 16 bytes.
    RenderImage frame(image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto p = image.pixel(x, y);
            std::memcpy(frame.at(x, y), p.data(), sizeof(float) * 4);
        }
    return frame;
}

// The frames' files hold their samples as stored, already through a curve
// where they were tagged sRGB: the preview and the sheet keep them so.
constexpr PngColour kAsStored = PngColour::Untagged;

int assembleFrames(const CommonOptions &common, const AssembleOptions &options) {
    checkOutputs({options.preview, options.sheet}, options.files);
    // Each stays null unless its output was asked for. They are declared outside the try because
    // the messages after it test them again.
    std::unique_ptr<AnimatedPreview> preview;
    std::unique_ptr<ContactSheet> sheet;
    try {
        if (!options.preview.empty())
            preview = std::make_unique<AnimatedPreview>(options.preview, options.fps, kAsStored);
        // The frames go in the order the files were given, and each is released before the next is
        // read.
        for (const std::string &path : options.files) {
            const RenderImage frame = frameImage(common, path);
            // The sheet is laid out for the frames' count and the first's size.
            if (!options.sheet.empty() && !sheet)
                sheet = std::make_unique<ContactSheet>(options.sheet, options.files.size(),
                                                       frame.width, frame.height,
                                                       common.maxImageMemory, kAsStored);
            if (preview)
                preview->add(frame);
            if (sheet)
                sheet->add(frame);
        }
        // Reached only when every frame was read and added; an exception in the loop skips both
        // finish calls.
        if (preview)
            preview->finish();
        if (sheet)
            sheet->finish();
    } catch (const ImageWriteError &e) {
        // Errors from the writers and the image library become output failures. A Failure from
        // frameImage matches neither handler and stays bad input.
        throw Failure(FailureKind::Output, e.what());
    } catch (const ImageLibraryError &e) {
        throw Failure(FailureKind::Output, e.what());
    }
    if (!common.quiet) {
        if (preview)
            std::fprintf(stderr, "preview of %zu frames: %s\n", options.files.size(),
                         options.preview.c_str());
        if (sheet)
            std::fprintf(stderr, "contact sheet of %zu frames: %s\n", options.files.size(),
                         options.sheet.c_str());
    }
    return 0;
}

} // namespace

int runAssemble(const CommonOptions &common, const AssembleOptions &options) {
    return runCommand([&] {
        // Made before any file is read, so the bound is in force when the image module is loaded
        // on first need. It lasts until the command's work is done.
        const ThreadLimit limit(common.threads);
        const bool frames = !options.preview.empty() || !options.sheet.empty();
        // True when both ways or neither were asked for. With -o alone, frames is false and the
        // right side is true, so the command goes on; with -o and --preview both sides are...
        // equal only if neither is given or both disagree with a single choice.
        if (frames == !options.output.empty())
            throw Failure(FailureKind::BadInput,
                               "give -o IMAGE to join a still's parts, or --preview and --sheet "
                               "to show a range's frames");
        if (options.files.empty())
            throw Failure(FailureKind::BadInput, "no files to assemble");
        return frames ? assembleFrames(common, options) : assembleStill(common, options);
    });
}

} // namespace hostsim
