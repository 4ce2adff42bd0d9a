// Checks of an OBJ file's lines that the parser does not make itself: it
// reads a coordinate that is no number ("abc", "nan") as 0 and reports a bad
// face index without its line. Each finding names the line and the value as
// written.
#ifndef HOSTSIM_IO_OBJ_LINES_H
#define HOSTSIM_IO_OBJ_LINES_H

#include <cstddef>
#include <optional>
#include <string>

namespace hostsim {

struct ObjLineSummary {
    std::size_t faces = 0;      // faces of three or more vertices
    std::size_t shortFaces = 0; // faces of one or two vertices, which are dropped
    std::size_t firstShortFaceLine = 0;
};

// The first problem found, as "line N: what", or none; `summary` is filled
// as far as the lines were read.
std::optional<std::string> checkObjLines(const std::string &text, ObjLineSummary &summary);

} // namespace hostsim

#endif
