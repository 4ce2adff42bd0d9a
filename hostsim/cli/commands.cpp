#include "hostsim/cli/commands.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>

#include "host/handler.h"
#include "hostsim/base/memory_size.h"
#include "hostsim/base/progress.h"
#include "hostsim/base/sample_counts.h"
#include "hostsim/base/thread_limit.h"
#include "hostsim/cli/exit_codes.h"
#include "hostsim/cli/json_scene_build.h"
#include "hostsim/cli/map_kinds.h"
#include "hostsim/cli/module_loader.h"
#include "hostsim/cli/output_checks.h"
#include "hostsim/cli/scene_save.h"
#include "hostsim/io/atomic_file.h"
#include "hostsim/io/frame_preview.h"
#include "hostsim/io/frame_sequence.h"
#include "hostsim/io/image_library.h"
#include "hostsim/io/image_writer.h"
#include "hostsim/io/json_scene.h"
#include "hostsim/io/obj_loader.h"
#include "hostsim/render/projection_bake.h"
#include "hostsim/render/renderer.h"
#include "hostsim/services/host.h"
#include "hostsim/services/panels.h"

namespace hostsim {

namespace {

// The host, the module and the scene built from a file, torn down in the
// order a host uses: shader instances first, while the module is loaded.
//
// `outputs` are the files the command will write: none may be one of the
// files the scene reads, which is checked as soon as they are known (after
// parsing, and again for images that the shaders' saved data loaded).
class Session {
public:
    Session(const CommonOptions &common, const std::string &sceneFile,
            const std::vector<std::string> &outputs = {})
        : limit_(common.threads) {
        module_ = std::make_unique<LoadedModule>(common.modulePath);
        if (sceneFile.empty())
            return;
        host_.scene().params->setImageBudget(common.maxImageMemory);
        try {
            parsed_ = parseSceneFile(sceneFile);
            refuseOutputsOverInputs(outputs, sceneInputs(parsed_));
            built_ = buildScene(parsed_, host_, *module_);
            // An image that a shader's saved data asked for, refused behind
            // the image service's null because the image module is missing.
            if (const auto failure = imageLibraryFailure())
                throw ImageLibraryError(*failure);
            reportDataProblems(common.strict);
            refuseOutputsOverInputs(outputs, loadedImageFiles(host_.scene()));
        } catch (const std::bad_alloc &) {
            teardown();
            throw Failure(FailureKind::OutOfMemory,
                          sceneFile +
                              ": out of memory while loading the scene's meshes and images");
        } catch (...) {
            teardown(); // a half-built scene may hold instances already
            throw;
        }
    }
    ~Session() { teardown(); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    Host &host() { return host_; }
    Scene &scene() { return host_.scene(); }
    const SceneSettings &parsed() const { return parsed_; }
    BuiltScene &built() { return built_; }
    const LoadedModule &module() const { return *module_; }

    // The saved scene's text, when --save asks for it, for writing last
    // together with the other outputs.
    void addSavedScene(const CommonOptions &common, std::vector<FileContent> &files) {
        if (common.savePath.empty())
            return;
        try {
            const std::string text = savedSceneText({common.savePath, &parsed_, &built_});
            files.push_back({common.savePath, {text.begin(), text.end()}});
        } catch (const Failure &) {
            throw;
        } catch (const std::bad_alloc &) {
            throw;
        } catch (const std::exception &e) {
            throw Failure(FailureKind::Output, e.what());
        }
    }

private:
    // Saved data that the plug-in could not read whole: one warning per
    // shader, or the end of the command under --strict.
    void reportDataProblems(bool strict) {
        for (const BuiltShader &b : built_.shaders) {
            if (b.dataProblem.empty())
                continue;
            if (strict)
                throw SceneFileError(b.dataProblem + " (--strict)");
            std::cerr << "ondle-render: warning: " << b.dataProblem << "\n";
        }
    }

    void teardown() {
        built_.shaders.clear();
        removeShaders(host_.scene());
    }

    ThreadLimit limit_; // first: every pool started from here on keeps to it
    Host host_;         // before the module: it must outlive every instance
    std::unique_ptr<LoadedModule> module_;
    SceneSettings parsed_;
    BuiltScene built_;
};

Pass passFrom(const std::string &name) {
    const auto pass = passByName(name);
    if (!pass)
        throw Failure(FailureKind::BadInput,
                      "unknown pass \"" + name + "\" (use color, normal, surface or input)");
    return *pass;
}

std::optional<SampleDepth> depthFrom(const std::string &name) {
    if (name.empty())
        return std::nullopt;
    const auto depth = depthByName(name);
    if (!depth)
        throw Failure(FailureKind::BadInput, "unknown depth \"" + name + "\" (use 8, 16 or float)");
    return depth;
}

// --png is checked by the command line; fast is its default.
PngCompression pngFrom(const CommonOptions &common) {
    return pngCompressionByName(common.png).value_or(PngCompression::Fast);
}

RenderSettings settingsFor(const CommonOptions &common, Pass pass) {
    RenderSettings s;
    s.pass = pass;
    s.threads = common.threads;
    s.progress = !common.quiet && ProgressBar::terminalAttached();
    s.shaders = moduleShaderCalls();
    return s;
}

// Looks up the input for an input pass; the render keeps a pointer to it.
void prepareInput(Session &session, RenderSettings &settings, const std::string &name,
                  GradientInput &input) {
    if (settings.pass != Pass::Input) {
        if (!name.empty())
            throw Failure(FailureKind::BadInput, "--input belongs to the input pass");
        return;
    }
    if (name.empty())
        throw Failure(FailureKind::BadInput, "the input pass needs --input NAME");
    input = findGradientInput(session.built(), session.scene(), name);
    settings.input = &input;
}

// A note for the user on standard error, which --quiet silences: what the
// command did, never what it failed at.
[[gnu::format(printf, 2, 3)]] void note(const CommonOptions &common, const char *format, ...) {
    if (common.quiet)
        return;
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void noteRange(const CommonOptions &common, const GradientInput *input, const InputRange &range) {
    if (!input)
        return;
    note(common,
         "input \"%s\": %g .. %g shown as black .. white; values seen %g .. %g over %ld "
         "spots\n",
         input->desc.name ? input->desc.name : "", input->desc.start, input->desc.end,
         range.minimum, range.maximum, range.spots);
}

// How a PNG of the pass is stored and tagged: --colour is checked by the
// command line; the lit colour pass alone is colour.
PngColour pngColourOf(const CommonOptions &common, bool colourPass) {
    return pngColourFor(common.colour, colourPass).value_or(PngColour::Untagged);
}

// One image written now, whole or not at all (a frame of a range).
void write(const std::string &path, const RenderImage &image, const std::string &depth,
           const CommonOptions &common, PngColour colour) {
    writeImage(path, image, depthFrom(depth), pngFrom(common), colour);
}

// The image file's bytes, to be written with the command's other outputs.
void addImage(std::vector<FileContent> &files, const std::string &path, const RenderImage &image,
              const std::string &depth, const CommonOptions &common, PngColour colour) {
    const auto d = depthFrom(depth);
    try {
        files.push_back({path, encodeImage(path, image, d, pngFrom(common), colour)});
    } catch (const std::bad_alloc &) {
        throw Failure(FailureKind::OutOfMemory, path + ": out of memory while encoding a " +
                                                    std::to_string(image.width) + " x " +
                                                    std::to_string(image.height) + " image");
    }
}

// Every output at the end, all written before the first is put in place.
void writeOutputs(const std::vector<FileContent> &files) {
    writeFilesTogether(files);
}

// The outputs the command will write (empty names left out), each with a
// folder that takes files and none the same file as another, the module or
// the scene file: checked before any work.
std::vector<std::string> checkedOutputs(const CommonOptions &common, const std::string &sceneFile,
                                        std::vector<std::string> paths) {
    if (!common.savePath.empty())
        paths.push_back(common.savePath);
    std::vector<std::string> outputs;
    for (const std::string &p : paths)
        if (!p.empty())
            outputs.push_back(p);
    for (const std::string &p : outputs)
        checkOutputFolder(p);
    refuseOutputsOverInputs(outputs, {sceneFile, common.modulePath});
    return outputs;
}

// A width x height render needs its pixels as four floats, and about as
// much again while its padding is made and its file is encoded: refuse up
// front what cannot fit.
void checkImageSize(const char *command, int width, int height) {
    const std::uint64_t bytes = pixelBytes(width, height, 4 * sizeof(float));
    const std::uint64_t usable = usableMemory();
    if (bytes > usable)
        throw Failure(FailureKind::OutOfMemory,
                      std::string(command) + ": a " + std::to_string(width) + " x " +
                          std::to_string(height) + " image needs " + formatBytes(bytes) +
                          ", more than the " + formatBytes(usable) + " of memory there is");
}

// The render's own image, named in the message when memory runs out.
template <typename Work>
RenderImage rendered(const char *command, int width, int height, Work &&work) {
    try {
        return work();
    } catch (const std::bad_alloc &) {
        throw Failure(FailureKind::OutOfMemory,
                      std::string(command) + ": out of memory for a " + std::to_string(width) +
                          " x " + std::to_string(height) + " image (" +
                          formatBytes(pixelBytes(width, height, 4 * sizeof(float))) +
                          " for its pixels alone)");
    }
}

void checkOutputName(const std::string &path, const std::string &depth) {
    resolveDepth(path, depthFrom(depth));
}

// What a frame range writes besides its frames, checked before any work.
struct FrameOutputs {
    std::unique_ptr<AnimatedPreview> preview;
    std::unique_ptr<ContactSheet> sheet;
};

FrameOutputs frameOutputs(const RenderOptions &options, double fps, PngColour colour) {
    FrameOutputs outputs;
    if (!options.preview.empty())
        outputs.preview = std::make_unique<AnimatedPreview>(options.preview, fps, colour);
    if (!options.sheet.empty())
        outputs.sheet = std::make_unique<ContactSheet>(options.sheet, colour);
    return outputs;
}

// Renders the frames in one render, as a host renders a sequence: the
// shaders' init before the first frame and their cleanup after the last;
// for each frame the scene posed at its time, the shaders' newTime, the
// image written (whole or not at all) as soon as it is done.
void renderFrames(const CommonOptions &common, const RenderOptions &options, Session &session,
                  RenderSettings settings, const FrameRange &range) {
    const std::vector<int> frames = range.frames();
    const PngColour colour = pngColourOf(common, settings.pass == Pass::Color);
    FrameOutputs outputs = frameOutputs(options, session.built().fps, colour);
    const Camera &camera = *session.scene().cameras.front();
    // One line per frame is the progress over the range; a bar per frame
    // would overwrite it.
    settings.progress = false;
    InputRange seen;
    FrameRender render(session.scene(), settings);
    for (size_t i = 0; i < frames.size(); ++i) {
        poseAtFrame(session.built(), session.scene(), frames[i]);
        InputRange range;
        const RenderImage image = render.frame(camera, &range);
        if (range.spots) {
            seen.minimum = seen.spots ? std::min(seen.minimum, range.minimum) : range.minimum;
            seen.maximum = seen.spots ? std::max(seen.maximum, range.maximum) : range.maximum;
            seen.spots += range.spots;
        }
        const std::string file = frameFileName(options.output, frames[i]);
        write(file, image, options.depth, common, colour);
        if (outputs.preview)
            outputs.preview->add(image);
        if (outputs.sheet)
            outputs.sheet->add(image);
        note(common, "frame %d (%zu of %zu): %s\n", frames[i], i + 1, frames.size(), file.c_str());
    }
    noteRange(common, settings.input, seen);
    if (outputs.preview)
        outputs.preview->finish();
    if (outputs.sheet)
        outputs.sheet->finish();
    if (outputs.preview)
        note(common, "preview: %s\n", options.preview.c_str());
    if (outputs.sheet)
        note(common, "contact sheet: %s\n", options.sheet.c_str());
}

FrameRange frameRangeFrom(const RenderOptions &options) {
    const FrameRange range = parseFrameRange(options.frames);
    checkFramePattern(options.output);
    return range;
}

} // namespace

int runRender(const CommonOptions &common, const RenderOptions &options) {
    return runCommand([&] {
        RenderSettings settings = settingsFor(common, passFrom(options.pass));
        checkOutputName(options.output, options.depth);
        std::optional<FrameRange> frames;
        if (!options.frames.empty())
            frames = frameRangeFrom(options);
        else if (!options.preview.empty() || !options.sheet.empty())
            throw Failure(FailureKind::BadInput, "--preview and --sheet belong to --frames");
        if (options.width && options.height)
            checkImageSize("render", *options.width, *options.height);
        std::vector<std::string> paths = {options.preview, options.sheet};
        if (frames)
            for (const int frame : frames->frames())
                paths.push_back(frameFileName(options.output, frame));
        else
            paths.push_back(options.output);
        const auto outputs = checkedOutputs(common, options.scene, paths);
        Session session(common, options.scene, outputs);
        GradientInput input;
        prepareInput(session, settings, options.input, input);
        settings.width = options.width.value_or(session.parsed().camera.width);
        settings.height = options.height.value_or(session.parsed().camera.height);
        const int sceneSamples = session.parsed().camera.samples;
        settings.samples =
            options.samples.value_or(sceneSamples > 0 ? sceneSamples : kDefaultRenderSamples);
        if (session.scene().cameras.empty())
            throw Failure(FailureKind::BadInput, options.scene + ": the scene has no camera");
        checkImageSize("render", settings.width, settings.height);
        if (frames) {
            renderFrames(common, options, session, settings, *frames);
            std::vector<FileContent> files;
            session.addSavedScene(common, files);
            writeOutputs(files);
            return 0;
        }
        InputRange range;
        const RenderImage image = rendered("render", settings.width, settings.height, [&] {
            return renderView(session.scene(), *session.scene().cameras.front(), settings, &range);
        });
        noteRange(common, settings.input, range);
        std::vector<FileContent> files;
        addImage(files, options.output, image, options.depth, common,
                 pngColourOf(common, settings.pass == Pass::Color));
        session.addSavedScene(common, files);
        writeOutputs(files);
        return 0;
    });
}

namespace {

Object &namedObject(Session &session, const std::string &sceneFile, const std::string &name) {
    Object *object = session.scene().objectByName(name);
    if (!object) {
        std::string names;
        for (const auto &o : session.scene().objects)
            names += (names.empty() ? "\"" : ", \"") + o->name + "\"";
        throw Failure(FailureKind::BadInput,
                      sceneFile + ": no object is named \"" + name + "\"" +
                          (names.empty() ? "" : " (there are " + names + ")"));
    }
    return *object;
}

void checkProjectionOptions(const BakeOptions &options) {
    if (options.from.empty()) {
        if (options.distance || !options.cage.empty() || !options.misses.empty())
            throw Failure(FailureKind::BadInput,
                          "--distance, --cage and --misses belong to --from");
        return;
    }
    if (options.distance && !options.cage.empty())
        throw Failure(FailureKind::BadInput,
                      "--distance and --cage exclude each other: a cage sets the rays itself");
    if (options.distance && !(*options.distance > 0.0 && std::isfinite(*options.distance)))
        throw Failure(FailureKind::BadInput, "--distance must be a positive number");
    if (!options.misses.empty())
        checkOutputName(options.misses, "");
}

// The --from bake: the detailed object's normals projected into the
// object's map, both undeformed, with the rays and their misses told.
RenderImage bakeFrom(const CommonOptions &common, Session &session, const BakeOptions &options,
                     Object &low, const RenderSettings &settings, InputRange &range,
                     ProjectionReport &report) {
    Object &high = namedObject(session, options.scene, options.from);
    high.mesh().otherPositions.clear();
    ProjectionSettings projection;
    std::string rays;
    if (!options.cage.empty()) {
        // A cage is a pose of the object's own mesh, read as a deformed pose is.
        try {
            loadObjDeformedPose(low.mesh(), options.cage);
        } catch (const std::bad_alloc &) {
            throw;
        } catch (const std::exception &e) {
            throw Failure(FailureKind::BadInput, std::string("--cage: ") + e.what());
        }
        projection.cage = std::move(low.mesh().otherPositions);
        low.mesh().otherPositions.clear();
        rays = "rays from the cage " + options.cage;
    } else {
        const double d =
            options.distance.value_or(defaultProjectionDistance(low, high, session.scene().time));
        if (!(d > 0.0))
            throw Failure(FailureKind::BadInput, "the meshes have no size to take a distance from: "
                                                 "give --distance");
        projection.distance = d;
        char text[200];
        if (options.distance)
            std::snprintf(text, sizeof text, "rays from %.6g out along the normals to as far in",
                          d);
        else
            std::snprintf(text, sizeof text,
                          "rays from %.6g out along the normals to as far in (the default, %g%% "
                          "of the diagonal of the meshes' bounds; --distance sets it)",
                          d, 100.0 * kDefaultDistanceShare);
        rays = text;
    }
    note(common, "projecting \"%s\" onto \"%s\": %s\n", high.name.c_str(), low.name.c_str(),
         rays.c_str());
    // Without a smoothing angle the detailed mesh's normals are its faces',
    // which a map shows as facets: worth a word, since it is easy to forget.
    std::set<std::string> tags;
    for (const Polygon &poly : high.mesh().polygons)
        tags.insert(poly.surface);
    for (const std::string &tag : tags) {
        const Surface *surface = session.scene().surfaceByName(tag, high.name);
        if (!surface || !surface->smoothingAngle || !(*surface->smoothingAngle > 0.0))
            note(common, "note: surface \"%s\" of \"%s\" %s, so its normals are flat per polygon\n",
                 tag.c_str(), high.name.c_str(),
                 surface ? "smooths nothing" : "is not in the scene");
    }
    RenderImage image = bakeProjected(session.scene(), low, high, options.size, projection,
                                      settings, &report, &range);
    // One line: what missed, and what may reach it.
    std::string missed = "missed " + std::to_string(report.missed) + " of " +
                         std::to_string(report.texels) + " texels";
    if (report.missed) {
        char text[300];
        std::snprintf(text, sizeof text, " (%.2f%%): they keep \"%s\"'s own normal; %s",
                      100.0 * report.missed / static_cast<double>(report.texels), low.name.c_str(),
                      options.cage.empty() ? "a larger --distance may reach them"
                                           : "a cage further out may reach them");
        missed += text;
    }
    if (report.partlyMissed)
        missed += "; " + std::to_string(report.partlyMissed) + " more missed with some of their " +
                  std::to_string(settings.samples) + " rays (grey in --misses)";
    note(common, "%s\n", missed.c_str());
    return image;
}

// The map kind that --map names, checked before any work.
std::optional<MapKind> mapKindFrom(const BakeOptions &options) {
    if (options.map.empty())
        return std::nullopt;
    if (options.pass != "surface" || !options.input.empty())
        throw Failure(FailureKind::BadInput, "--map chooses the pass and the inputs itself: give "
                                             "--map or --pass and --input");
    if (!options.from.empty())
        throw Failure(FailureKind::BadInput, "--map measures the object itself: --from belongs to "
                                             "normal maps");
    return mapKindByName(options.map);
}

RenderImage bakeMap(Session &session, const CommonOptions &common, const BakeOptions &options,
                    Object &object, MapKind kind, const RenderSettings &settings) {
    std::vector<MapChannelReport> channels;
    RenderImage image;
    image = bakeMapKind(session.scene(), session.built(), object, kind, options.size, settings,
                        &channels);
    for (size_t c = 0; c < channels.size(); ++c)
        note(common, "map %s%s: \"%s\" %g .. %g shown as 0 .. 1; values seen %g .. %g\n",
             options.map.c_str(),
             channels.size() > 1 ? std::string(" ").append(1, "RGB"[c]).c_str() : "",
             channels[c].input.c_str(), channels[c].black, channels[c].white,
             channels[c].seen.minimum, channels[c].seen.maximum);
    return image;
}

} // namespace

int runBake(const CommonOptions &common, const BakeOptions &options) {
    return runCommand([&] {
        RenderSettings settings = settingsFor(common, passFrom(options.pass));
        settings.padding = options.padding;
        settings.samples = options.samples;
        checkOutputName(options.output, options.depth);
        checkProjectionOptions(options);
        const std::optional<MapKind> map = mapKindFrom(options);
        checkImageSize("bake", options.size, options.size);
        std::vector<std::string> outputs =
            checkedOutputs(common, options.scene, {options.output, options.misses});
        if (!options.cage.empty())
            refuseOutputsOverInputs(outputs, {options.cage});
        Session session(common, options.scene, outputs);
        GradientInput input;
        prepareInput(session, settings, options.input, input);
        Object *object = &namedObject(session, options.scene, options.object);
        if (!object->mesh().hasUVs())
            throw Failure(FailureKind::BadInput, options.scene + ": object \"" + options.object +
                                                     "\" has no UVs to bake into");
        // An object-space map holds the rest pose's normals: bake undeformed.
        object->mesh().otherPositions.clear();
        InputRange range;
        ProjectionReport projection;
        const RenderImage image = rendered("bake", options.size, options.size, [&] {
            if (map)
                return bakeMap(session, common, options, *object, *map, settings);
            return options.from.empty()
                       ? bakeObject(session.scene(), *object, options.size, settings, &range)
                       : bakeFrom(common, session, options, *object, settings, range, projection);
        });
        noteRange(common, settings.input, range);
        std::vector<FileContent> files;
        // A map is data, whatever pass it holds.
        addImage(files, options.output, image, options.depth, common, pngColourOf(common, false));
        if (!options.misses.empty())
            addImage(files, options.misses, projection.missMask(), "", common,
                     pngColourOf(common, false));
        session.addSavedScene(common, files);
        writeOutputs(files);
        return 0;
    });
}

int runPanel(const CommonOptions &common, const PanelOptions &options) {
    return runCommand([&] {
        Session session(common, options.scene);
        if (options.scene.empty()) {
            // One new instance on a scratch surface shows the defaults.
            if (!session.module().find(LWSHADER_HCLASS, options.server))
                throw Failure(FailureKind::BadInput,
                              "the module offers no shader \"" + options.server + "\"");
            Surface &surface = session.scene().addSurface("Default", "");
            std::string error;
            auto slot =
                addShader(surface, activateShaderHandler(session.module(), options.server), &error);
            if (!slot)
                throw Failure(FailureKind::Module, "the shader could not be created" +
                                                       (error.empty() ? "" : ": " + error));
            BuiltShader b;
            b.slot = slot;
            b.surface = &surface;
            LWInterface iface{};
            iface.inst = slot->instance;
            if (session.module().find(LWSHADER_ICLASS, options.server) &&
                session.module().activate(LWSHADER_ICLASS, options.server, LWINTERFACE_VERSION,
                                          Host::global(), &iface) == 0)
                b.panel = iface.panel;
            session.built().shaders.push_back(b);
        }
        bool any = false;
        for (const BuiltShader &b : session.built().shaders) {
            if (!options.scene.empty() && b.slot->handler->serverName != options.server)
                continue;
            const Panel *panel = panelRegistry().find(b.panel);
            std::printf("%s on surface \"%s\"%s%s\n", b.slot->handler->serverName.c_str(),
                        b.surface->name.c_str(), b.surface->objectName.empty() ? "" : " of ",
                        b.surface->objectName.c_str());
            if (panel)
                std::printf("%s", panelText(*panel).c_str());
            else
                std::printf("  (no panel)\n");
            any = true;
        }
        if (!any)
            throw Failure(FailureKind::BadInput, options.scene +
                                                     ": no surface carries the shader \"" +
                                                     options.server + "\"");
        finishStandardOutput();
        return 0;
    });
}

} // namespace hostsim
