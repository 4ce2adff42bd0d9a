// One part of a render split over separate runs (the tasks of a farm's job
// array): `--part K/N` renders the K-th of N parts of a frame range (a run
// of its frames) or of a still (a tile of the image, tilePlanOfExactly's
// grid of N cells). A still's part is written in the output's own format with a note
// of where it stands and which render it belongs to (partNoteText), from
// which `ondle-render assemble` puts the parts together.
#ifndef HOSTSIM_CLI_RENDER_PART_H
#define HOSTSIM_CLI_RENDER_PART_H

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostsim/io/frame_sequence.h"
#include "hostsim/render/tile_plan.h"

namespace hostsim {

class PartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The keyword of a part's note: a PNG text chunk's, an EXR attribute's name.
extern const char *const kPartNoteKeyword;

struct PartSpec {
    int index = 1; // 1 to count
    int count = 1;
};

// Parses "K/N" (whole numbers, 1 <= K <= N <= 100000); throws PartError.
PartSpec parsePartSpec(const std::string &text);

// The frames of the part: the range's frames in N runs as even as whole
// frames allow, the later runs the longer; a run of a range is a range with
// its step, so no list of the frames is made. Throws PartError when there
// are fewer frames than parts.
FrameRange framesOfPart(const FrameRange &frames, const PartSpec &part);

// The file of a still's part: a run of '#' in the file name becomes K, as a
// frame's number does; a name without one is kept.
std::string partFileName(const std::string &output, const PartSpec &part);

// What a still's part file says of itself.
struct PartNote {
    PartSpec part;
    int fullWidth = 0, fullHeight = 0;
    PixelRect tile;
    std::string render; // the render's identity, 16 hex digits
    std::string png;    // the PNG compression the parts were written with
    std::string colour; // how a PNG's colour is tagged: untagged, srgb or data
};

// The note of part `part` of a width x height still; throws PartError when
// the image has too few pixels for N tiles.
PartNote stillPartNote(const PartSpec &part, int width, int height, const std::string &render,
                       const std::string &png, const std::string &colour);

std::string partNoteText(const PartNote &note);
// None unless `text` is a note as partNoteText writes it.
std::optional<PartNote> parsePartNote(const std::string &text);

// The identity of a render, the same in every part run of it: a hash of the
// scene file's bytes and of every option that changes the pixels or the file.
std::string renderIdentity(const std::string &sceneBytes, const std::vector<std::string> &settings);

struct CommonOptions;
struct RenderOptions;
struct RenderSettings;

// renderIdentity of a still render: its scene file, pass, input, size,
// samples, sample depth, PNG compression and colour. Throws PartError when the scene file
// cannot be read.
std::string stillRenderIdentity(const CommonOptions &common, const RenderOptions &options,
                                const RenderSettings &settings);

} // namespace hostsim

#endif
