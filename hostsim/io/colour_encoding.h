// How an image's samples relate to light, and how a PNG file says so.
//
// A lit colour pass is light: a PNG of it is stored through the sRGB
// transfer curve, as other renderers' standard view stores it and as
// viewers expect of an untagged or sRGB-tagged file, and tagged sRGB (with
// the gAMA and cHRM chunks beside it for readers that do not know that
// chunk). Maps and data passes (normals, surface colours, gradient inputs,
// bakes, a miss mask) are numbers: they are stored as they are and tagged
// with a gamma of 1, never through the curve. Untagged is the older form,
// every sample as it is and no chunk: `--colour linear`. OpenEXR files are
// linear in every case, and hold a colour pass multiplied by its alpha.
#ifndef HOSTSIM_IO_COLOUR_ENCODING_H
#define HOSTSIM_IO_COLOUR_ENCODING_H

#include <optional>
#include <string>
#include <vector>

#include "hostsim/base/render_image.h"
#include "hostsim/io/png_encoder.h"

namespace hostsim {

enum class PngColour {
    Untagged, // samples as they are, no colour chunk
    Srgb,     // colour: through the sRGB curve, tagged sRGB
    Data,     // numbers: as they are, tagged with a gamma of 1
};

// The sRGB transfer of a linear value, clamped to 0..1 first (NaN: 0).
float srgbFromLinear(float linear);

// The chunks that tag a file's samples, in the order they are written
// (before the image data).
std::vector<PngChunk> colourChunks(PngColour colour);

// What a pass's PNG holds under the command's --colour setting: "srgb"
// (colour through the curve, data tagged as data) or "linear" (every file
// as before). None for another name.
std::optional<PngColour> pngColourFor(const std::string &setting, bool colourPass);

// A copy with the colour multiplied by the alpha: colour as OpenEXR keeps
// it. The images hold colour as PNG keeps it, not multiplied (an
// antialiased edge's pixel is the surface's colour with its coverage).
RenderImage premultipliedByAlpha(const RenderImage &image);

} // namespace hostsim

#endif
