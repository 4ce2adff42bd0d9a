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
#include "hostsim/cli/workers/bake_pieces.h"
#include "hostsim/cli/workers/pieces.h"
#include "hostsim/cli/workers/render_pieces.h"
#include "hostsim/cli/workers/worker_start.h"
#include "hostsim/io/atomic_file.h"
#include "hostsim/io/contact_sheet.h"
#include "hostsim/io/frame_preview.h"
#include "hostsim/io/frame_sequence.h"
#include "hostsim/io/image_file.h"
#include "hostsim/io/image_library.h"
#include "hostsim/io/image_writer.h"
#include "hostsim/io/json_scene.h"
#include "hostsim/io/obj_loader.h"
#include "hostsim/render/bake_padding.h"
#include "hostsim/render/projection_bake.h"
#include "hostsim/render/renderer.h"
#include "hostsim/render/rest_tangent_frames.h"
#include "hostsim/render/tangent_maps.h"
#include "hostsim/services/host.h"
#include "hostsim/services/panels.h"

namespace hostsim {

namespace {

// An output that is one of the inputs (or another output, or one of the
// frames a range writes) is refused.
void refuseOverwriting(const std::vector<std::string> &outputs,
                       const std::vector<std::string> &inputs, const FrameFiles *frames = nullptr) {
    if (frames)
        refuseOutputsOverInputs(outputs, *frames, inputs);
    else
        refuseOutputsOverInputs(outputs, inputs);
}

// The host, the module and the scene built from a file, torn down in the
// order a host uses: shader instances first, while the module is loaded.
//
// `outputs` are the files the command will write: none may be one of the
// files the scene reads, which is checked as soon as they are known (after
// parsing, and again for images that the shaders' saved data loaded).
class Session {
public:
    Session(const CommonOptions &common, const std::string &sceneFile,
            const std::vector<std::string> &outputs = {}, const FrameFiles *frames = nullptr)
        : limit_(common.threads) {
        module_ = std::make_unique<LoadedModule>(common.modulePath);
        if (sceneFile.empty())
            return;
        host_.scene().params->setImageBudget(common.maxImageMemory);
        host_.scene().params->setTextureFilter(
            textureFilterByName(common.textureFilter).value_or(kDefaultTextureFilter));
        try {
            parsed_ = parseSceneFile(sceneFile);
            refuseOverwriting(outputs, sceneInputs(parsed_), frames);
            built_ = buildScene(parsed_, host_, *module_);
            // An image that a shader's saved data asked for, refused behind
            // the image service's null because the image module is missing.
            if (const auto failure = imageLibraryFailure())
                throw ImageLibraryError(*failure);
            reportDataProblems(common.strict, common.workerChannel >= 0); // the command warns
            refuseOverwriting(outputs, loadedImageFiles(host_.scene()), frames);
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
    void reportDataProblems(bool strict, bool quietWarnings) {
        for (const BuiltShader &b : built_.shaders) {
            if (b.dataProblem.empty())
                continue;
            if (strict)
                throw SceneFileError(b.dataProblem + " (--strict)");
            if (!quietWarnings)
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

// How a pass is written: a PNG's colour stored and tagged by --colour
// (checked by the command line), and an OpenEXR of the lit colour pass, the
// one pass that is colour, multiplied by its alpha as OpenEXR keeps colour
// (the others are data and keep their values: a normal stays unit).
struct PassOutput {
    PngColour png = PngColour::Untagged;
    bool colour = false;
};

PassOutput outputOf(const CommonOptions &common, bool colourPass) {
    return {pngColourFor(common.colour, colourPass).value_or(PngColour::Untagged), colourPass};
}

// The image as the file keeps it: premultiplied in an OpenEXR of colour.
// Alpha is 0 or 1 but at antialiased edges, so only those pixels change.
std::vector<unsigned char> encoded(const std::string &path, const RenderImage &image,
                                   std::optional<SampleDepth> depth, const CommonOptions &common,
                                   PassOutput output) {
    if (output.colour && resolveDepth(path, depth) == SampleDepth::Float)
        return encodeImage(path, premultipliedByAlpha(image), depth, pngFrom(common), output.png);
    return encodeImage(path, image, depth, pngFrom(common), output.png);
}

// One image written now, whole or not at all (a frame of a range).
void write(const std::string &path, const RenderImage &image, const std::string &depth,
           const CommonOptions &common, PassOutput output) {
    writeImageFile(path, encoded(path, image, depthFrom(depth), common, output));
}

// The image file's bytes, to be written with the command's other outputs.
void addImage(std::vector<FileContent> &files, const std::string &path, const RenderImage &image,
              const std::string &depth, const CommonOptions &common, PassOutput output) {
    const auto d = depthFrom(depth);
    try {
        files.push_back({path, encoded(path, image, d, common, output)});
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
                                        std::vector<std::string> paths,
                                        const FrameFiles *frames = nullptr) {
    if (!common.savePath.empty())
        paths.push_back(common.savePath);
    std::vector<std::string> outputs;
    for (const std::string &p : paths)
        if (!p.empty())
            outputs.push_back(p);
    for (const std::string &p : outputs)
        checkOutputFolder(p);
    if (frames) {
        checkOutputFolder(frameFileName(frames->pattern, frames->range.first));
        refuseOutputsOverInputs(outputs, *frames, {sceneFile, common.modulePath});
    } else {
        refuseOutputsOverInputs(outputs, {sceneFile, common.modulePath});
    }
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
    checkOutputFolder(path); // "is a folder" before "unknown image type"
    resolveDepth(path, depthFrom(depth));
}

// What a frame range writes besides its frames, checked before any work.
struct FrameOutputs {
    std::unique_ptr<AnimatedPreview> preview;
    std::unique_ptr<ContactSheet> sheet;
};

FrameOutputs frameOutputs(const RenderOptions &options, double fps, const FrameRange &range,
                          const RenderSettings &settings, const ParamWorld &world,
                          PngColour colour) {
    FrameOutputs outputs;
    if (!options.preview.empty())
        outputs.preview = std::make_unique<AnimatedPreview>(options.preview, fps, colour);
    // The sheet's memory comes out of what the scene's images leave.
    const std::uint64_t left =
        world.imageBudget() > world.imageBytes() ? world.imageBudget() - world.imageBytes() : 0;
    if (!options.sheet.empty())
        outputs.sheet = std::make_unique<ContactSheet>(options.sheet, range.count(), settings.width,
                                                       settings.height, left, colour);
    return outputs;
}

// Renders the frames in one render, as a host renders a sequence: the
// shaders' init before the first frame and their cleanup after the last;
// for each frame the scene posed at its time, the shaders' newTime, the
// image written (whole or not at all) as soon as it is done.
void renderFrames(const CommonOptions &common, const RenderOptions &options, Session &session,
                  RenderSettings settings, const FrameRange &range, workers::WorkerPool *pool) {
    const PassOutput output = outputOf(common, settings.pass == Pass::Color);
    FrameOutputs outputs = frameOutputs(options, session.built().fps, range, settings,
                                        *session.scene().params, output.png);
    const Camera &camera = *session.scene().cameras.front();
    // One line per frame is the progress over the range; a bar per frame
    // would overwrite it.
    settings.progress = false;
    InputRange seen;
    const auto take = [&](size_t i, const RenderImage &image, const InputRange &values) {
        const int frame = range.at(i);
        seen = workers::mergedRange(seen, values);
        const std::string file = frameFileName(options.output, frame);
        write(file, image, options.depth, common, output);
        if (outputs.preview)
            outputs.preview->add(image);
        if (outputs.sheet)
            outputs.sheet->add(image);
        note(common, "frame %d (%zu of %zu): %s\n", frame, i + 1, range.count(), file.c_str());
    };
    if (pool) {
        std::vector<int> numbers;
        for (size_t i = 0; i < range.count(); ++i)
            numbers.push_back(range.at(i));
        workers::renderFrames(*pool, numbers, settings.width, settings.height, take);
    } else {
        FrameRender render(session.scene(), settings);
        for (size_t i = 0; i < range.count(); ++i) {
            poseAtFrame(session.built(), session.scene(), range.at(i));
            InputRange values;
            const RenderImage image = render.frame(camera, &values);
            take(i, image, values);
        }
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
    const FrameRange range = parseFrameRange(*options.frames);
    checkFramePattern(options.output);
    return range;
}

// A render worker's options: its own threads and image memory in place of
// --threads and --max-memory, and quiet (the command reports).
CommonOptions asWorker(const CommonOptions &common) {
    if (common.workerChannel < 0)
        return common;
    CommonOptions worker = common;
    worker.threads = common.workerThreads;
    worker.maxImageMemory = common.workerMemory;
    worker.quiet = true;
    return worker;
}

// Workers for the command, started before it loads its own scene so that
// they load theirs meanwhile; none for a worker itself. `common` then holds
// the command's share of the image memory.
workers::StartedWorkers startWorkers(CommonOptions &common, const std::string &requested,
                                     const std::string &sceneFile, Pass pass,
                                     const workers::JobSpots &spots) {
    if (common.workerChannel >= 0)
        return {};
    workers::WorkerRequest request;
    request.workers = requested;
    request.arguments = common.arguments;
    request.threads = common.threads;
    request.imageMemory = common.maxImageMemory;
    request.quiet = common.quiet;
    workers::StartedWorkers started = workers::startWorkers(request, sceneFile, pass, spots);
    common.maxImageMemory = started.ownImageMemory;
    return started;
}

} // namespace

int runRender(const CommonOptions &given, const RenderOptions &options) {
    return runCommand([&] {
        CommonOptions common = asWorker(given);
        RenderSettings settings = settingsFor(common, passFrom(options.pass));
        checkOutputName(options.output, options.depth);
        std::optional<FrameFiles> frames;
        if (options.frames)
            frames = FrameFiles{options.output, frameRangeFrom(options)};
        else if (!options.preview.empty() || !options.sheet.empty())
            throw Failure(FailureKind::BadInput, "--preview and --sheet belong to --frames");
        if (options.width && options.height)
            checkImageSize("render", *options.width, *options.height);
        std::vector<std::string> paths = {options.preview, options.sheet};
        if (!frames)
            paths.push_back(options.output);
        const FrameFiles *frameFiles = frames ? &*frames : nullptr;
        const auto outputs = checkedOutputs(common, options.scene, paths, frameFiles);
        // Workers load their scenes while this process loads its own.
        // Spots: every sample of every pixel of every frame.
        const double frameCount = frames ? static_cast<double>(frames->range.count()) : 1.0;
        workers::JobSpots spots;
        if (options.width && options.height && options.samples)
            spots.known = static_cast<double>(*options.width) * *options.height * *options.samples *
                          frameCount;
        spots.fromScene = [&](const SceneSettings &s) {
            const int samples = options.samples.value_or(
                s.camera.samples > 0 ? s.camera.samples : kDefaultRenderSamples);
            return static_cast<double>(options.width.value_or(s.camera.width)) *
                   options.height.value_or(s.camera.height) * samples * frameCount;
        };
        const workers::StartedWorkers started =
            startWorkers(common, options.workers, options.scene, settings.pass, spots);
        Session session(common, options.scene, outputs, frameFiles);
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
        if (common.workerChannel >= 0) {
            settings.progress = false;
            FrameRender render(session.scene(), settings);
            workers::serveRenderPieces(
                common.workerChannel, render, *session.scene().cameras.front(),
                [&](int frame) { poseAtFrame(session.built(), session.scene(), frame); });
            return 0;
        }
        if (frames) {
            renderFrames(common, options, session, settings, frames->range, started.pool.get());
            std::vector<FileContent> files;
            session.addSavedScene(common, files);
            writeOutputs(files);
            return 0;
        }
        InputRange range;
        const RenderImage image = rendered("render", settings.width, settings.height, [&] {
            if (started.pool)
                return workers::renderStill(*started.pool, settings.width, settings.height,
                                            settings.progress, &range);
            return renderView(session.scene(), *session.scene().cameras.front(), settings, &range);
        });
        noteRange(common, settings.input, range);
        std::vector<FileContent> files;
        addImage(files, options.output, image, options.depth, common,
                 outputOf(common, settings.pass == Pass::Color));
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

// The tangent-space side's green axis; only a map in tangent space has one.
GreenAxis greenFrom(const std::string &green, bool tangent, const char *owner) {
    if (!green.empty() && !tangent)
        throw Failure(FailureKind::BadInput, std::string("--green belongs to ") + owner);
    return greenAxisByName(green).value_or(GreenAxis::Up);
}

// --padding: a number of rings or "all" (the command line checked the form).
int paddingFrom(const std::string &text) {
    if (text == "all")
        return kPaddingAll;
    try {
        const int rings = std::stoi(text);
        if (rings >= 0 && rings <= 64)
            return rings;
    } catch (const std::exception &) {
    }
    throw Failure(FailureKind::BadInput, "--padding takes 0 to 64 rings or \"all\"");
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
                     ProjectionReport &report, workers::WorkerPool *pool) {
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
    try {
        checkProjectionReach(low, high, session.scene().time, projection);
    } catch (const std::runtime_error &e) {
        throw Failure(FailureKind::BadInput,
                      (options.cage.empty() ? "" : "--cage " + options.cage + ": ") +
                          std::string(e.what()));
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
    RenderImage image;
    if (common.workerChannel >= 0) {
        ProjectedBake bake(session.scene(), low, high, options.size, projection, settings);
        workers::serveBakePieces(common.workerChannel, bake.bake(), options.size, &bake.rays(),
                                 &bake.misses());
        return image;
    }
    if (pool) {
        std::vector<std::uint16_t> rays, misses;
        image = workers::bakeOnWorkers(*pool, low.mesh(), options.size, settings, &range, &rays,
                                       &misses);
        report = projectionReport(projection.distance.value_or(0.0), options.size, std::move(rays),
                                  std::move(misses));
    } else {
        image = bakeProjected(session.scene(), low, high, options.size, projection, settings,
                              &report, &range);
    }
    // One line: what missed, and what may reach it.
    std::string missed = "missed " + std::to_string(report.missed) + " of " +
                         std::to_string(report.texels) + " texels";
    if (report.missed) {
        char text[300];
        std::snprintf(text, sizeof text, " (%.2f%%): they keep \"%s\"'s own normal; %s",
                      100.0 * report.missed / static_cast<double>(report.texels), low.name.c_str(),
                      !options.cage.empty() ? "a cage further out may reach them"
                      : largerDistanceMayHelp(report.distance, low, high, session.scene().time)
                          ? "a larger --distance may reach them"
                          : "their rays start beyond the meshes already, so a larger --distance "
                            "reaches nothing more");
        missed += text;
    }
    if (report.partlyMissed)
        missed += "; " + std::to_string(report.partlyMissed) + " more missed with some of their " +
                  std::to_string(settings.samples) + " rays (grey in --misses)";
    note(common, "%s\n", missed.c_str());
    return image;
}

// The bake of the object itself, here, through workers, or as a worker.
RenderImage bakeItself(const CommonOptions &common, Session &session, Object &object, int size,
                       const RenderSettings &settings, InputRange &range,
                       workers::WorkerPool *pool) {
    if (common.workerChannel >= 0) {
        ObjectBake bake(session.scene(), object, size, settings);
        workers::serveBakePieces(common.workerChannel, bake, size);
        return {};
    }
    if (pool)
        return workers::bakeOnWorkers(*pool, object.mesh(), size, settings, &range);
    return bakeObject(session.scene(), object, size, settings, &range);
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

int runBake(const CommonOptions &given, const BakeOptions &options) {
    return runCommand([&] {
        CommonOptions common = asWorker(given);
        RenderSettings settings = settingsFor(common, passFrom(options.pass));
        settings.padding = paddingFrom(options.padding);
        settings.samples = options.samples;
        checkOutputName(options.output, options.depth);
        checkProjectionOptions(options);
        const std::optional<MapKind> map = mapKindFrom(options);
        const bool tangent = options.space == "tangent";
        // Padding runs on the encoded texels. Across a seam the island on the
        // other side has a tangent frame of its own (turned or mirrored), so
        // its texels mean another normal here: a tangent-space map grows its
        // islands' own edges instead.
        if (tangent && options.paddingMode == "adjacent")
            throw Failure(FailureKind::BadInput,
                          "--padding-mode adjacent copies texels from across a UV seam, "
                          "which a tangent-space map encodes in another frame: use "
                          "--padding-mode edge (the default with --space tangent)");
        settings.paddingMode = paddingModeByName(options.paddingMode)
                                   .value_or(tangent ? PaddingMode::Edge : PaddingMode::Adjacent);
        const GreenAxis green = greenFrom(options.green, tangent, "--space tangent");
        if (tangent && settings.pass != Pass::Surface)
            throw Failure(FailureKind::BadInput,
                          "--space tangent re-encodes the object-space normals "
                          "that \"Create normal map\" leaves in the surface "
                          "pass");
        if (tangent && map)
            throw Failure(FailureKind::BadInput,
                          "--space tangent belongs to normal maps, not --map");
        checkImageSize("bake", options.size, options.size);
        std::vector<std::string> outputs =
            checkedOutputs(common, options.scene, {options.output, options.misses});
        if (!options.cage.empty())
            refuseOutputsOverInputs(outputs, {options.cage});
        // Workers load their scenes while this process loads its own. A map
        // kind is several bakes and scales in one process.
        workers::JobSpots spots;
        spots.known = static_cast<double>(options.size) * options.size * options.samples;
        if (map && options.workers != "auto" && options.workers != "1" &&
            common.workerChannel < 0)
            note(common, "note: --map %s bakes its inputs in this process alone; --workers %s "
                         "is not used\n",
                 options.map.c_str(), options.workers.c_str());
        const workers::StartedWorkers started =
            startWorkers(common, map ? "1" : options.workers, options.scene, settings.pass, spots);
        Session session(common, options.scene, outputs);
        GradientInput input;
        prepareInput(session, settings, options.input, input);
        Object *object = &namedObject(session, options.scene, options.object);
        if (!object->mesh().hasUVs())
            throw Failure(FailureKind::BadInput, options.scene + ": object \"" + options.object +
                                                     "\" has no UVs to bake into");
        // An object-space map holds the rest pose's normals: bake undeformed.
        object->mesh().otherPositions.clear();
        if (tangent)
            settings.encode = tangentSpaceEncode(restTangentFrames(session.scene(), *object),
                                                 object->mesh(), green);
        InputRange range;
        ProjectionReport projection;
        if (common.workerChannel >= 0)
            settings.progress = false;
        const RenderImage image = rendered("bake", options.size, options.size, [&] {
            if (map)
                return bakeMap(session, common, options, *object, *map, settings);
            return options.from.empty() ? bakeItself(common, session, *object, options.size,
                                                     settings, range, started.pool.get())
                                        : bakeFrom(common, session, options, *object, settings,
                                                   range, projection, started.pool.get());
        });
        if (common.workerChannel >= 0)
            return 0;
        noteRange(common, settings.input, range);
        std::vector<FileContent> files;
        // A map is data, whatever pass it holds.
        addImage(files, options.output, image, options.depth, common, outputOf(common, false));
        if (!options.misses.empty())
            addImage(files, options.misses, projection.missMask(), "", common,
                     outputOf(common, false));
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

int runConvert(const CommonOptions &common, const ConvertOptions &options) {
    return runCommand([&] {
        const MapSpace to = mapSpaceByName(options.to).value_or(MapSpace::Tangent);
        const GreenAxis green = greenFrom(options.green, true, "");
        if (!common.savePath.empty())
            throw Failure(FailureKind::BadInput,
                          "--save belongs to the commands that load a scene");
        checkOutputName(options.output, options.depth);
        const auto outputs = checkedOutputs(common, options.map, {options.output});
        refuseOverwriting(outputs, {options.mesh});
        const ThreadLimit limit(common.threads);
        Scene scene;
        Object &object = scene.addObject("Mesh");
        try {
            object.mesh() = loadObjMesh(options.mesh);
        } catch (const std::bad_alloc &) {
            throw;
        } catch (const std::exception &e) {
            throw Failure(FailureKind::BadInput, e.what());
        }
        if (!object.mesh().hasUVs())
            throw Failure(FailureKind::BadInput, options.mesh + ": the mesh has no UVs");
        // The corner normals as a scene with the same keys would make them.
        object.normals.weighting =
            normalWeightingByName(options.normals).value_or(NormalWeighting::Unweighted);
        object.normals.fileNormals = !options.ignoreFileNormals;
        // Every surface tag of the mesh smooths by the one angle.
        std::set<std::string> tags;
        for (const Polygon &poly : object.mesh().polygons)
            if (tags.insert(poly.surface).second)
                scene.addSurface(poly.surface, object.name).smoothingAngle =
                    options.smoothing * 3.14159265358979323846 / 180.0;
        Image map;
        std::string why;
        if (!readImageFile(options.map, map, common.maxImageMemory, &why))
            throw Failure(FailureKind::BadInput, options.map + ": " + why);
        ConversionReport report;
        RenderImage image;
        try {
            image = convertNormalMap(map, object.mesh(), *restTangentFrames(scene, object), to,
                                     green, options.padding, common.threads, &report);
        } catch (const Failure &) {
            throw;
        } catch (const std::runtime_error &e) {
            throw Failure(FailureKind::BadInput, options.map + ": " + e.what());
        }
        if (report.unchanged)
            note(common,
                 "converted %ld texels into %s space (%ld kept as they were: their frame "
                 "has no volume)\n",
                 report.texels, options.to.c_str(), report.unchanged);
        else
            note(common, "converted %ld texels into %s space\n", report.texels, options.to.c_str());
        // A PNG keeps the finer samples of a map that has them, unless told.
        std::string depth = options.depth;
        if (depth.empty() && map.pixels8.empty() &&
            resolveDepth(options.output, std::nullopt) == SampleDepth::Uint8)
            depth = "16";
        std::vector<FileContent> files;
        addImage(files, options.output, image, depth, common, outputOf(common, false));
        writeOutputs(files);
        return 0;
    });
}

} // namespace hostsim
