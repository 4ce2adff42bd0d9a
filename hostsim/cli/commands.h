// The subcommands of ondle-render, each returning the process's exit code
// (hostsim/cli/exit_codes.h decides a failure's).
#ifndef HOSTSIM_CLI_COMMANDS_H
#define HOSTSIM_CLI_COMMANDS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    // The command line after the program's name, for starting render workers.
    std::vector<std::string> arguments;
    // Set in a render worker only (hidden options): its channel to the
    // command, and its threads and image memory, which stand in for
    // --threads and --max-memory.
    int workerChannel = -1;
    int workerThreads = 0;
    std::uint64_t workerMemory = 0;
    // How textures read images: bilinear, trilinear or anisotropic.
    std::string textureFilter = textureFilterName(kDefaultTextureFilter);
};

struct RenderOptions {
    std::string scene;
    std::string output;
    std::string pass = "color";
    std::string input;
    std::optional<int> width, height;
    std::string depth;
    // "A-B[:STEP]": render these frames, output a '#' pattern. Given empty,
    // it is refused as a range, not taken for its absence.
    std::optional<std::string> frames;
    std::string preview;        // with frames: an animated GIF of them
    std::string sheet;          // with frames: a contact sheet of them
    std::optional<int> samples; // per pixel; none: the scene's, else the default
    std::string workers = "auto"; // render workers: auto or a count
};

struct BakeOptions {
    std::string scene;
    std::string object;
    int size = 512;
    std::string output;
    std::string pass = "surface";
    std::string input;
    std::string depth;
    std::string padding = "all";          // rings of padding (0 to 64), or "all"
    std::string paddingMode; // edge or adjacent; empty: adjacent for object space, edge for tangent space
    int samples = 1;                      // per texel (kDefaultBakeSamples)
    // Projection from a detailed object: empty `from` bakes the object itself.
    std::string from;
    std::optional<double> distance;
    std::string cage;   // an OBJ of the object's topology
    std::string misses; // where to write the mask of the texels that missed
    std::string map;    // a map kind by name (hostsim/cli/map_kinds.h), in place of pass and input
    std::string workers = "auto"; // render workers: auto or a count
    std::string space = "object"; // the map's normals in "object" or "tangent" space
    std::string green;            // a tangent-space map's green axis: "+y" (default) or "-y"
};

// A normal map turned between object and tangent space through a mesh's
// UV layout and tangent frames.
struct ConvertOptions {
    std::string map;
    std::string mesh;         // an OBJ with the map's UV layout
    std::string to;           // "tangent" or "object"
    std::string green;        // the tangent-space side's green axis: "+y" (default) or "-y"
    double smoothing = 89.5;  // degrees: the corner normals' smoothing angle
    std::string normals = "unweighted"; // computed normals: "unweighted" or "angle"
    bool ignoreFileNormals = false;     // compute every normal, the OBJ's `vn` too
    int padding = 4;
    std::string output;
    std::string depth;
};

struct PanelOptions {
    std::string scene; // empty: one new instance on a scratch surface
    std::string server = "Ondle_NormalMap";
};

int runRender(const CommonOptions &common, const RenderOptions &options);
int runBake(const CommonOptions &common, const BakeOptions &options);
int runPanel(const CommonOptions &common, const PanelOptions &options);
int runConvert(const CommonOptions &common, const ConvertOptions &options);

} // namespace hostsim

#endif
