// The subcommands of ondle-render, each returning the process's exit code
// (hostsim/cli/exit_codes.h decides a failure's).
#ifndef HOSTSIM_CLI_COMMANDS_H
#define HOSTSIM_CLI_COMMANDS_H

#include <cstdint>
#include <optional>
#include <string>

#include "hostsim/scene/param_world.h"

namespace hostsim {

struct CommonOptions {
    std::string modulePath;
    int threads = 0;
    bool quiet = false;
    std::string png = "fast";    // PNG compression: fast or smallest
    std::string colour = "srgb"; // PNG colour: srgb, or linear for the untagged files of old
    std::string savePath;        // empty: do not save the scene
    bool strict = false;         // damaged saved data fails the command instead of a warning
    // What the scene's images may take in memory together.
    std::uint64_t maxImageMemory = kDefaultImageBudget;
};

struct RenderOptions {
    std::string scene;
    std::string output;
    std::string pass = "color";
    std::string input;
    std::optional<int> width, height;
    std::string depth;
    std::string frames;         // "A-B[:STEP]": render these frames, output a '#' pattern
    std::string preview;        // with frames: an animated GIF of them
    std::string sheet;          // with frames: a contact sheet of them
    std::optional<int> samples; // per pixel; none: the scene's, else the default
};

struct BakeOptions {
    std::string scene;
    std::string object;
    int size = 512;
    std::string output;
    std::string pass = "surface";
    std::string input;
    std::string depth;
    int padding = 4;
    int samples = 1; // per texel (kDefaultBakeSamples)
    // Projection from a detailed object: empty `from` bakes the object itself.
    std::string from;
    std::optional<double> distance;
    std::string cage;   // an OBJ of the object's topology
    std::string misses; // where to write the mask of the texels that missed
    std::string map;    // a map kind by name (hostsim/cli/map_kinds.h), in place of pass and input
};

struct PanelOptions {
    std::string scene; // empty: one new instance on a scratch surface
    std::string server = "Ondle_NormalMap";
};

int runRender(const CommonOptions &common, const RenderOptions &options);
int runBake(const CommonOptions &common, const BakeOptions &options);
int runPanel(const CommonOptions &common, const PanelOptions &options);

} // namespace hostsim

#endif
