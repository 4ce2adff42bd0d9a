// ondle-render: the stand-in host's command line.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <string>

#include "hostsim/base/interruption.h"
#include "hostsim/base/sample_counts.h"
#include "hostsim/cli/commands.h"
#include "hostsim/cli/exit_codes.h"
#include "hostsim/cli/module_loader.h"
#include "hostsim/cli/option_checks.h"
#include "hostsim/cli/scene_save.h"
#include "hostsim/cli/workers/worker_choice.h"
#include "hostsim/services/host.h"

namespace {

// Prints the module's descriptor and server list. The work is a lambda handed to runCommand, and
// what runCommand returns becomes the process's exit code through the info callback in main.
int runInfo(const std::string &modulePath) {
    return hostsim::runCommand([&] {
        hostsim::LoadedModule module(modulePath);
        // A reference obtained from the module, as are the record pointers printed below, so the
        // printing stays inside the scope where the module object lives.
        const ModuleDescriptor &d = module.descriptor();
        std::printf("module   %s\n", module.path().c_str());
        std::printf("sysSync  0x%08X  sysVersion %u  sysMachine 0x%X\n", d.sysSync, d.sysVersion,
                    d.sysMachine);
        // The class name is padded to 16 columns so the server names line up; a longer one is
        // printed whole and pushes its server name to the right.
        for (const ServerRecord *r : module.servers())
            std::printf("server   %-16s %s\n", r->className, r->name);
        // The printf results above are not looked at, and with SIGPIPE ignored a lost reader no
        // longer stops the process. Output is therefore finished here, within runCommand's lambda
        // and before success is returned.
        hostsim::finishStandardOutput();
        return 0;
    });
}

} // namespace

// Declares the options, then lets the parser run the chosen command: each subcommand's callback
// fires inside app.parse and leaves its result in exitCode. The options are bound by reference to
// the local structs, which must therefore stay in scope until parse returns. The parser is left
// without fallthrough, so the common options go before the subcommand's name, as in "ondle-render
// --threads 4 render scene.json -o a.png".
int main(int argc, char **argv) {
    // A reader of standard output that goes away (`| head`) must not end a
    // command whose files are written: its writes fail instead (EPIPE).
    std::signal(SIGPIPE, SIG_IGN);
    // Must come before app.parse, since the commands run within that call.
    hostsim::installInterruptionHandlers();
    CLI::App app{"ondle-render: loads the Ondle_NormalMap plug-in and renders with it"};
    // Exactly one subcommand is needed. A line without one is a parse error, so the initial 0 of
    // exitCode is not reported for a run that did nothing.
    app.require_subcommand(1);
    hostsim::CommonOptions common;
    // Set before the option is declared, because capture_default_str copies the variable's value
    // into the help at the moment it is called.
    common.modulePath = hostsim::defaultModulePath();
    app.add_option("--module", common.modulePath, "the plug-in module to load")
        ->capture_default_str();
    app.add_option("--threads", common.threads, "render threads (0: all cores)")
        ->check(CLI::Range(0, 1024));
    app.add_option("--png", common.png,
                   "PNG compression: fast, or smallest for the smallest file (same pixels)")
        ->capture_default_str()
        ->check(CLI::IsMember({"fast", "smallest"}));
    app.add_option("--colour", common.colour,
                   "PNG colour: srgb stores the lit colour pass through the sRGB curve and tags "
                   "it so, maps and data passes linear and tagged as data; linear writes every "
                   "PNG untagged and linear, as before")
        ->capture_default_str()
        ->check(CLI::IsMember({"srgb", "linear"}));
    app.add_flag("--quiet,-q", common.quiet, "no progress bar and no notes on standard error");
    // The transform rewrites the typed text before it is converted and stored. The default_str
    // text appears in the help alone and sets nothing: the real default is the field's initial
    // value in CommonOptions, and the two must be kept in step.
    app.add_option("--max-memory", common.maxImageMemory,
                   "memory the scene's images may take together (e.g. 512M, 8G)")
        ->transform(hostsim::byteSizeOption())
        ->default_str("4G");
    app.add_option("--texture-filter", common.textureFilter,
                   "how textures read images: anisotropic, trilinear (mip-mapped, by the spot's "
                   "footprint) or bilinear (full resolution, as before mip levels)")
        ->capture_default_str()
        ->check(CLI::IsMember({"bilinear", "trilinear", "anisotropic"}));
    app.add_flag("--strict", common.strict,
                 "fail when a shader's saved data is damaged or not read whole (default: warn)");
    app.add_option("--save", common.savePath, "save the scene to this file afterwards");
    // A render worker's own options, given by the command that starts it.
    app.add_option("--worker-channel", common.workerChannel)->group("");
    app.add_option("--worker-threads", common.workerThreads)->group("");
    app.add_option("--worker-memory", common.workerMemory)->group("");
    // The words as typed, without the program's name. They are taken before parsing because the
    // commands, which receive them through common, run during it.
    common.arguments.assign(argv + 1, argv + argc);
    // Shared by render and bake, so both accept the same worker counts and give the same message.
    const CLI::Validator workerCount(
        [](std::string &text) {
            // A validator returns its error message, and a blank one accepts the value. The parsed
            // count is dropped here, and the option stores the text as it was typed.
            return hostsim::workers::parseWorkerCount(text)
                       ? std::string()
                       : "--workers takes auto or a count from 1 to " +
                             std::to_string(hostsim::workers::kMaxWorkers);
        },
        "auto|N");
    const char *workersHelp = "processes that render the job together, each with its share of "
                              "--threads (auto: what is fastest here; 1: this process alone)";

    // Captured by reference in each subcommand's callback and returned at the end of main.
    int exitCode = 0;

    CLI::App *info = app.add_subcommand("info", "list the module's servers");
    // The path is read when the callback runs, after the options are stored, so a --module on the
    // command line replaces the default.
    info->callback([&] { exitCode = runInfo(common.modulePath); });

    hostsim::RenderOptions render;
    CLI::App *renderCmd = app.add_subcommand("render", "render a scene through its camera");
    renderCmd->add_option("scene", render.scene, "the scene file (JSON)")->required();
    renderCmd->add_option("-o,--output", render.output, "the image to write (.png or .exr)")
        ->required();
    // No check is attached, so the pass name reaches runRender as typed; --depth is handled the
    // same way.
    renderCmd->add_option("--pass", render.pass, "color, normal, surface or input")
        ->capture_default_str();
    renderCmd->add_option("--input", render.input, "the gradient input of the input pass");
    // The range applies to a value that was given, and 0 is refused. When the option is absent the
    // field keeps its initial value.
    renderCmd->add_option("--width", render.width, "image width (default: the scene's)")
        ->check(CLI::Range(1, 16384));
    renderCmd->add_option("--height", render.height, "image height (default: the scene's)")
        ->check(CLI::Range(1, 16384));
    renderCmd->add_option("--depth", render.depth, "8, 16 or float (default: by extension)");
    renderCmd->add_option("--frames", render.frames,
                          "render frames A-B[:STEP] in one run; -o is a pattern whose run of '#' "
                          "becomes the frame number (out/frame_####.png)");
    // The tie to --frames is stated in the help and not enforced by the parser, so runRender can
    // receive --preview or --sheet without it.
    renderCmd->add_option("--preview", render.preview,
                          "with --frames: also an animated GIF of the frames");
    renderCmd->add_option("--sheet", render.sheet,
                          "with --frames: also a contact sheet of the frames (.png or .exr)");
    // The default is described in words because it depends on the scene's camera, which is unknown
    // while the options are declared. The number in the text comes from the constant, so the help
    // follows a change to it.
    renderCmd
        ->add_option("--samples", render.samples,
                     "samples per pixel, box-filtered (default: the scene's camera, else " +
                         std::to_string(hostsim::kDefaultRenderSamples) +
                         "); 1 shades each pixel's centre alone")
        ->check(CLI::Range(1, hostsim::kMaxSamples));
    renderCmd->add_option("--workers", render.workers, workersHelp)
        ->capture_default_str()
        ->check(workerCount);
    renderCmd->callback([&] { exitCode = hostsim::runRender(common, render); });

    hostsim::BakeOptions bake;
    CLI::App *bakeCmd = app.add_subcommand("bake", "shade every texel of an object's UV layout");
    bakeCmd->add_option("scene", bake.scene, "the scene file (JSON)")->required();
    bakeCmd->add_option("--object", bake.object, "the object to bake")->required();
    bakeCmd->add_option("--size", bake.size, "map width and height in texels")
        ->capture_default_str()
        ->check(CLI::Range(1, 16384));
    bakeCmd->add_option("-o,--output", bake.output, "the map to write (.png or .exr)")->required();
    bakeCmd->add_option("--pass", bake.pass, "surface (default), color, normal or input")
        ->capture_default_str();
    bakeCmd->add_option("--input", bake.input, "the gradient input of the input pass");
    bakeCmd->add_option("--map", bake.map,
                        "a common map by name, made of gradient inputs: ao, thickness or position");
    // Joined with |, the two checks accept a value that passes either: "all" passes the first, "4"
    // fails it but passes the range, and "65" fails both and is refused.
    bakeCmd
        ->add_option("--padding", bake.padding,
                     "texels of padding around UV islands (0 to 64), or all: 4, then every "
                     "other texel from the nearest island")
        ->capture_default_str()
        ->check(CLI::IsMember({"all"}) | CLI::Range(0, 64));
    // No default is captured, since it depends on --space, which may come later on the command
    // line.
    bakeCmd
        ->add_option("--padding-mode", bake.paddingMode,
                     "adjacent: beyond a UV seam the surface across it; edge: the island's own "
                     "edge grown outwards (default: adjacent, edge with --space tangent)")
        ->check(CLI::IsMember({"adjacent", "edge"}));
    bakeCmd->add_option("--depth", bake.depth, "8, 16 or float (default: by extension)");
    bakeCmd->add_option("--from", bake.from,
                        "a detailed object whose normals are projected into the map");
    bakeCmd->add_option("--distance", bake.distance,
                        "how far out the projection's rays start (default: from the meshes' size)");
    bakeCmd->add_option("--cage", bake.cage,
                        "an OBJ of the object's topology whose points the rays start from");
    bakeCmd->add_option("--misses", bake.misses,
                        "an image of the texels whose ray met nothing (white)");
    bakeCmd
        ->add_option("--space", bake.space,
                     "write the normals in object (default) or tangent space")
        ->check(CLI::IsMember({"object", "tangent"}));
    bakeCmd
        ->add_option("--green", bake.green,
                     "with --space tangent: +y (OpenGL, default) or -y (DirectX)")
        ->check(CLI::IsMember({"+y", "-y"}));
    // Unlike render's, this default is a fixed number in BakeOptions, so it can be captured for
    // the help.
    bakeCmd
        ->add_option("--samples", bake.samples,
                     "samples per texel, spread over its area and averaged (a projection casts "
                     "one ray each)")
        ->capture_default_str()
        ->check(CLI::Range(1, hostsim::kMaxSamples));
    bakeCmd->add_option("--workers", bake.workers, workersHelp)
        ->capture_default_str()
        ->check(workerCount);
    bakeCmd->callback([&] { exitCode = hostsim::runBake(common, bake); });

    hostsim::ConvertOptions convert;
    CLI::App *convertCmd = app.add_subcommand(
        "convert", "turn a normal map between object and tangent space through a mesh's UVs");
    convertCmd->add_option("map", convert.map, "the normal map to convert")->required();
    convertCmd->add_option("--mesh", convert.mesh, "an OBJ with the map's UV layout")->required();
    convertCmd->add_option("--to", convert.to, "the space to convert into: tangent or object")
        ->required()
        ->check(CLI::IsMember({"tangent", "object"}));
    convertCmd
        ->add_option("--green", convert.green,
                     "the tangent-space map's green axis: +y (OpenGL, default) or -y "
                     "(DirectX)")
        ->check(CLI::IsMember({"+y", "-y"}));
    // The bounds are written as doubles so that the check reads fractions too: 89.5 is accepted,
    // 180.5 is not.
    convertCmd
        ->add_option("--smoothing", convert.smoothing,
                     "degrees within which the mesh's normals smooth across edges")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 180.0));
    convertCmd
        ->add_option("--normals", convert.normals,
                     "how computed normals weigh the faces: unweighted or angle")
        ->capture_default_str()
        ->check(CLI::IsMember({"unweighted", "angle"}));
    convertCmd->add_flag("--ignore-file-normals", convert.ignoreFileNormals,
                         "compute the normals where the OBJ gives its own (vn) too");
    // Takes numbers alone; the word "all" that bake's --padding accepts is refused here.
    convertCmd->add_option("--padding", convert.padding, "texels of padding around UV islands")
        ->capture_default_str()
        ->check(CLI::Range(0, 64));
    convertCmd->add_option("-o,--output", convert.output, "the map to write (.png or .exr)")
        ->required();
    convertCmd->add_option("--depth", convert.depth, "8, 16 or float (default: by extension)");
    convertCmd->callback([&] { exitCode = hostsim::runConvert(common, convert); });

    hostsim::PanelOptions panel;
    CLI::App *panelCmd = app.add_subcommand("panel", "show a shader's panel as text");
    // Not marked required, unlike the scene of render and bake, so "panel" alone is a valid
    // command line.
    panelCmd->add_option("scene", panel.scene,
                         "a scene whose shaders to show (default: one new instance)");
    panelCmd->add_option("--server", panel.server, "the shader's server name")
        ->capture_default_str();
    panelCmd->callback([&] { exitCode = hostsim::runPanel(common, panel); });

    try {
        // Parses, checks and then runs the command, so the work is over when this returns. A
        // mistake such as render without --output throws before any callback runs; app.exit prints
        // the message, and its various nonzero codes all become the one BadInput code.
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // --help and --version succeed; a command-line mistake is bad input.
        return app.exit(e) == 0 ? 0 : hostsim::exitCode(hostsim::FailureKind::BadInput);
    }
    // A command stopped by a signal has removed what it was writing; the
    // process ends as the signal would have ended it.
    hostsim::endByInterruptingSignal();
    // Reached when the command ran and no signal ended the process above. Parse errors and --help
    // have already returned from the catch block.
    return exitCode;
}
