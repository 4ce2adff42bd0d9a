// ondle-render assemble: puts together what the parts of a split render
// wrote. The parts of a still (render --part K/N) become the one image a
// single run writes, byte for byte; the frames of a finished range become
// its animated preview and contact sheet.
#ifndef HOSTSIM_CLI_ASSEMBLE_H
#define HOSTSIM_CLI_ASSEMBLE_H

#include <string>
#include <vector>

#include "hostsim/cli/commands.h"

namespace hostsim {

struct AssembleOptions {
    std::vector<std::string> files; // a still's parts, or a range's frames
    std::string output;             // the still
    std::string preview, sheet;     // of the frames
    double fps = 24.0;              // the preview's rate
};

int runAssemble(const CommonOptions &common, const AssembleOptions &options);

} // namespace hostsim

#endif
