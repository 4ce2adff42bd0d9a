#include "hostsim/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "hostsim/base/interruption.h"
#include "hostsim/base/parallel.h"
#include "hostsim/base/progress.h"
#include "hostsim/render/bake_padding.h"
#include "hostsim/render/blank_image.h"
#include "hostsim/render/camera.h"
#include "hostsim/render/lighting.h"
#include "hostsim/render/pixel_samples.h"
#include "hostsim/render/ray_scene.h"
#include "hostsim/render/render_state.h"
#include "hostsim/render/rest_tangent_frames.h"
#include "hostsim/render/sample_average.h"
#include "hostsim/render/sample_point.h"
#include "hostsim/render/texel_samples.h"
#include "hostsim/render/uv_layout.h"
#include "hostsim/scene/vec_math.h"

namespace hostsim {

namespace {

constexpr int kTile = 16;

} // namespace

// The shaders' render notifications around one render: init when it starts,
// newTime for every time it renders, cleanup when it ends, on every way out.
// An input pass tells no shader; it asks the gradient input for its per-time
// data at every time instead and hands the data back when the time is over.
class RenderSession {
public:
    // Keeps references to the scene and the settings, so both must outlive the session. Throws
    // when an input pass has no evaluate function or when a shader's init reports an error.
    RenderSession(Scene &scene, const RenderSettings &settings)
        : scene_(scene), settings_(settings) {
        if (settings.input)
            desc_ = settings.input->desc;
        if (settings.pass == Pass::Input) {
            // The input is evaluated on the spot as the host prepared it,
            // which is what a texture on a shader's parameter sees.
            const GradientInput *in = settings.input;
            if (!in || !in->funcs.paramEvaluate)
                throw std::runtime_error("the input pass needs a gradient input");
            return;
        }
        if (settings.shaders.init) {
            // Set before the call, so that end() still runs the cleanup when init itself fails.
            initialised_ = true;
            const std::string error = settings.shaders.init(scene, 0);
            if (!error.empty()) {
                // The destructor does not run for a constructor that throws,
                // and shaders that were told of the render are owed their
                // cleanup.
                end();
                throw std::runtime_error("a shader's init failed: " + error);
            }
        }
    }
    ~RenderSession() { end(); }
    RenderSession(const RenderSession &) = delete;
    RenderSession &operator=(const RenderSession &) = delete;

    // The scene's current time and frame become the render's.
    void newTime() {
        // The data of the previous time is handed back before new data is requested, so the
        // session holds one time's data at most.
        if (settings_.pass == Pass::Input) {
            releaseInputData();
            const GradientInput *in = settings_.input;
            if (in->funcs.paramTime)
                inputData_ = in->funcs.paramTime(in->userData, &desc_, in->number, scene_.time,
                                                 scene_.frame);
            // Set even when there is no paramTime; paramCleanup is then called with null data.
            inputTimed_ = true;
            return;
        }
        if (!settings_.shaders.newTime)
            return;
        // Also set here because init may be null: a newTime on its own already earns the shaders a
        // cleanup, even if it reports an error.
        initialised_ = true;
        const std::string error = settings_.shaders.newTime(scene_, scene_.frame, scene_.time);
        if (!error.empty())
            throw std::runtime_error("a shader's newTime failed: " + error);
    }

    // Workers read this while shading; it changes only in newTime() and end(), which run outside
    // the parallel loop.
    gParamData inputData() const { return inputData_; }

private:
    // Clearing the flag makes a second call do nothing, so newTime() and end() can both call it
    // without knowing whether data is held.
    void releaseInputData() {
        const GradientInput *in = settings_.input;
        if (inputTimed_ && in && in->funcs.paramCleanup)
            in->funcs.paramCleanup(&desc_, in->number, inputData_);
        inputTimed_ = false;
        inputData_ = nullptr;
    }

    // Reached from the destructor and from a failing constructor. Resetting the flags keeps the
    // cleanup to one call per start.
    void end() {
        if (settings_.pass == Pass::Input) {
            releaseInputData();
            return;
        }
        if (initialised_ && settings_.shaders.cleanup)
            settings_.shaders.cleanup(scene_);
        initialised_ = false;
    }

    Scene &scene_;
    // A reference, not a copy: the owner must keep the settings in place for the session's whole
    // life.
    const RenderSettings &settings_;
    bool initialised_ = false;
    // Tells whether a time is open. inputData_ cannot tell, since it is also null when the input
    // has no paramTime.
    bool inputTimed_ = false;
    gParamData inputData_ = nullptr;
    // The session's own copy, because the callbacks want a descriptor they may write to and the
    // settings' one is const.
    LWTxtrParamDesc desc_{};
};

namespace {

// Minimum and maximum of the input values seen, merged from every thread.
class RangeTracker {
public:
    // The first value replaces the zeros the range starts with: adding 0.7 and then 0.2 gives
    // minimum 0.2, maximum 0.7 and 2 spots, not a minimum of 0.
    void add(double v) {
        std::lock_guard<std::mutex> lock(mutex_);
        range_.minimum = range_.spots ? std::min(range_.minimum, v) : v;
        range_.maximum = range_.spots ? std::max(range_.maximum, v) : v;
        ++range_.spots;
    }
    // Takes no lock, so call it only after the workers have finished adding.
    InputRange result() const { return range_; }

private:
    std::mutex mutex_;
    InputRange range_;
};

// What one shaded spot puts into the image for the pass.
void shadeSpot(Scene &scene, const RenderSettings &settings, const RenderSession &session,
               const Surface *surface, LWShaderAccess &access, const Vec3 &toViewer,
               RangeTracker &range, float *out) {
    // Set ahead of the pass choice, so a shaded spot is opaque in every pass, even a black one.
    out[3] = 1.0f;
    if (settings.pass == Pass::Input) {
        LWMicropol mp = micropolFromAccess(access, surface ? surface->id() : nullptr);
        // A copy per spot: the callback takes a writable descriptor, and the settings are shared
        // by all workers.
        LWTxtrParamDesc desc = settings.input->desc;
        const double v = settings.input->funcs.paramEvaluate(&desc, settings.input->number, &mp,
                                                             session.inputData());
        range.add(v);
        out[0] = out[1] = out[2] = inputGrey(v, settings.input->desc);
        return;
    }
    // Runs before the pass is chosen because the shaders write into the record: the normal and
    // surface passes show what they left there. A polygon without a surface keeps the record as
    // built.
    if (surface && settings.shaders.evaluate)
        settings.shaders.evaluate(*surface, access);
    Vec3 rgb{0, 0, 0};
    switch (settings.pass) {
    case Pass::Color:
        rgb = lightSpot(scene, access, toViewer, surface);
        break;
    case Pass::Surface:
        rgb = {access.color[0], access.color[1], access.color[2]};
        break;
    case Pass::Normal: {
        Vec3 n = {access.wNorm[0], access.wNorm[1], access.wNorm[2]};
        const double len = std::sqrt(dot(n, n));
        // A zero normal is left alone to avoid dividing by zero and comes out as mid grey (0.5,
        // 0.5, 0.5); a normal of (0, 0, 1) gives (0.5, 0.5, 1).
        if (len > 0.0)
            n = {n[0] / len, n[1] / len, n[2] / len};
        rgb = {(n[0] + 1.0) / 2.0, (n[1] + 1.0) / 2.0, (n[2] + 1.0) / 2.0};
        break;
    }
    // Already returned above; the case is listed so that the switch names every pass.
    case Pass::Input:
        break;
    }
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<float>(rgb[static_cast<size_t>(c)]);
}

// How a pass's samples are averaged.
SampleKind sampleKindOf(Pass pass) {
    if (pass == Pass::Normal)
        return SampleKind::Normals;
    return pass == Pass::Surface ? SampleKind::MaybeNormals : SampleKind::Values;
}

} // namespace

std::optional<Pass> passByName(const std::string &name) {
    // The match is exact and case-sensitive; an unknown name gives nullopt and leaves the error to
    // the caller.
    if (name == "color")
        return Pass::Color;
    if (name == "normal")
        return Pass::Normal;
    if (name == "surface")
        return Pass::Surface;
    if (name == "input")
        return Pass::Input;
    return std::nullopt;
}

float inputGrey(double value, const LWTxtrParamDesc &desc) {
    const double span = desc.end - desc.start;
    // Written as a negated comparison so that a NaN span is caught along with a zero one. A
    // descending range works too: with start 10 and end 0, the value 7.5 gives -2.5 / -10 = 0.25.
    if (!(std::fabs(span) > 0.0) || !std::isfinite(value))
        return 0.0f;
    return static_cast<float>(std::clamp((value - desc.start) / span, 0.0, 1.0));
}

FrameRender::FrameRender(Scene &scene, const RenderSettings &settings)
    : scene_(scene), settings_(settings) {
    if (settings.width <= 0 || settings.height <= 0)
        throw std::runtime_error("the image size must be positive");
    prepareTangentLayers(scene);
    session_ = std::make_unique<RenderSession>(scene, settings_);
}

// Defined here because unique_ptr needs the complete RenderSession to delete it, and the header
// only declares that class. Deleting it runs the shaders' cleanup.
FrameRender::~FrameRender() = default;

RenderImage FrameRender::frame(const Camera &camera, InputRange *range) {
    prepare();
    return region(camera, {0, 0, settings_.width, settings_.height}, range);
}

void FrameRender::prepare() {
    state_.reset();
    rays_.reset(); // the last frame's rays go before the next frame's are built
    rays_ = std::make_unique<RayScene>(scene_);
    rays_->update(scene_.time);
    state_ = std::make_unique<RenderState>(RenderState{rays_.get(), scene_.time});
    session_->newTime();
}

RenderImage FrameRender::region(const Camera &camera, const PixelRect &rect, InputRange *range) {
    Scene &scene = scene_;
    const RenderSettings &settings = settings_;
    if (!rays_)
        throw std::logic_error("a frame's region before the frame is prepared");
    const RayScene &rays = *rays_;
    const RenderState &state = *state_;
    const RenderSession &session = *session_;
    RenderImage image(rect.width(), rect.height());
    const PinholeCamera lens(camera, scene.time, settings.width, settings.height);
    RangeTracker tracker;
    const PixelSamples pattern(settings.samples);
    // One ray through the pixel at the sample's offset, shaded into out;
    // false when it meets nothing (out untouched: black and transparent).
    const auto shadeAt = [&](int x, int y, SampleOffset at, float *out) {
        Vec3 origin, dir;
        lens.ray(x + at.x, y + at.y, origin, dir);
        const auto hit = rays.intersect(origin, dir, 0.0, std::numeric_limits<double>::infinity());
        if (!hit)
            return false;
        LWShaderAccess access =
            hitAccess(rays, *hit, origin, dir,
                      sampleSpotSize(hit->t * lens.pixelAngle(), pattern.count()), x, y);
        const WorldMesh &wm = rays.meshes()[static_cast<size_t>(hit->mesh)];
        const Surface *surface = wm.surfaces[static_cast<size_t>(
            wm.triangles[static_cast<size_t>(hit->triangle)].polygon)];
        shadeSpot(scene, settings, session, surface, access, {-dir[0], -dir[1], -dir[2]}, tracker,
                  out);
        return true;
    };
    // A pixel: its centre alone, or the box filter's mean of its samples.
    const auto shadePixel = [&](int x, int y) {
        float *out = image.at(x - rect.x0, y - rect.y0);
        if (pattern.count() == 1) {
            shadeAt(x, y, {}, out);
            return;
        }
        SampleAverage average(sampleKindOf(settings.pass));
        float sample[4];
        for (int s = 0; s < pattern.count(); ++s)
            if (shadeAt(x, y, pattern.at(x, y, s), sample))
                average.add(sample);
        average.resolve(pattern.count(), out);
    };

    const int tilesX = (rect.width() + kTile - 1) / kTile;
    const int tilesY = (rect.height() + kTile - 1) / kTile;
    ProgressBar bar("render", static_cast<long>(tilesX) * tilesY, settings.progress);
    // One chunk is one tile.
    parallelChunks(static_cast<size_t>(tilesX) * static_cast<size_t>(tilesY), 1, settings.threads,
                   [&](size_t begin, size_t end) {
                       stopIfInterrupted(); // the loop is cancelled; the render unwinds
                       const CurrentRender current(&state);
                       for (size_t tile = begin; tile != end; ++tile) {
                           const int tx = static_cast<int>(tile % static_cast<size_t>(tilesX));
                           const int ty = static_cast<int>(tile / static_cast<size_t>(tilesX));
                           const int y1 = std::min(rect.y1, rect.y0 + (ty + 1) * kTile);
                           const int x1 = std::min(rect.x1, rect.x0 + (tx + 1) * kTile);
                           for (int y = rect.y0 + ty * kTile; y < y1; ++y)
                               for (int x = rect.x0 + tx * kTile; x < x1; ++x)
                                   shadePixel(x, y);
                           bar.advance();
                       }
                   });
    if (range)
        *range = tracker.result();
    return image;
}

RenderImage renderView(Scene &scene, const Camera &camera, const RenderSettings &settings,
                       InputRange *range) {
    // The session ends with this local, so the shaders' cleanup runs as the function returns or
    // throws.
    FrameRender render(scene, settings);
    return render.frame(camera, range);
}

// What a bake keeps between its parts: the rays, the layout, each polygon's
// texel size and the shaders' render.
struct ObjectBake::Impl {
    Impl(Scene &scene_, Object &object, int size_, const RenderSettings &settings_,
         BakeSpotHook hook_)
        : scene(scene_), settings(settings_), size(size_), hook(std::move(hook_)), rays(scene_),
          mesh(object.mesh()) {
        rays.update(scene.time);
        meshIndex = rays.meshOf(&object);
        if (meshIndex < 0)
            throw std::runtime_error("object \"" + object.name + "\" has no polygons to bake");
        wm = &rays.meshes()[static_cast<size_t>(meshIndex)];
        texels = std::make_unique<UVLayout>(mesh, size, settings.threads);
        // Most bakes shade every polygon many times over: its corners' smooth
        // normals are then summed once each, not once per texel.
        if (texels->size() >= 4 * mesh.polygons.size())
            rays.keepCornerNormals(meshIndex, settings.threads);

        // World size of one texel on each polygon: the square root of the
        // polygon's world area over its UV area.
        texelSize.assign(mesh.polygons.size(), 0.0);
        for (size_t p = 0; p < mesh.polygons.size(); ++p) {
            const Polygon &poly = mesh.polygons[p];
            if (poly.uvs.size() != poly.vertices.size() || poly.vertices.size() < 3)
                continue;
            double worldArea = 0.0, uvArea = 0.0;
            const Vec3 &a = wm->worldPositions[static_cast<size_t>(poly.vertices[0])];
            for (size_t i = 1; i + 1 < poly.vertices.size(); ++i) {
                const Vec3 &b = wm->worldPositions[static_cast<size_t>(poly.vertices[i])];
                const Vec3 &c = wm->worldPositions[static_cast<size_t>(poly.vertices[i + 1])];
                const Vec3 e1 = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const Vec3 e2 = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                const Vec3 x = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
                worldArea += 0.5 * std::sqrt(dot(x, x));
                const auto &ua = poly.uvs[0], &ub = poly.uvs[i], &uc = poly.uvs[i + 1];
                uvArea += 0.5 * std::fabs(static_cast<double>((ub[0] - ua[0]) * (uc[1] - ua[1]) -
                                                              (uc[0] - ua[0]) * (ub[1] - ua[1])));
            }
            if (uvArea > 0.0)
                texelSize[p] = std::sqrt(worldArea / uvArea) / size;
        }
        if (pattern.count() > 1)
            finder = std::make_unique<TexelSampleFinder>(*texels);
        state = RenderState{&rays, scene.time};
        prepareTangentLayers(scene);
        session = std::make_unique<RenderSession>(scene, settings);
        session->newTime();
    }

    Scene &scene;
    const RenderSettings settings;
    const int size;
    const BakeSpotHook hook;
    RayScene rays;
    const Mesh &mesh;
    int meshIndex = -1;
    const WorldMesh *wm = nullptr;
    std::unique_ptr<UVLayout> texels;
    std::vector<double> texelSize;
    const PixelSamples pattern{settings.samples, SamplePlacement::Centred};
    std::unique_ptr<TexelSampleFinder> finder; // when a texel takes several samples
    RenderState state;
    std::unique_ptr<RenderSession> session;
};

ObjectBake::ObjectBake(Scene &scene, Object &object, int size, const RenderSettings &settings,
                       const BakeSpotHook &hook) {
    if (size <= 0 || size > kMaxBakeSize)
        throw std::runtime_error("the map size must be between 1 and " +
                                 std::to_string(kMaxBakeSize));
    if (object.layers.empty() || !object.mesh().hasUVs())
        throw std::runtime_error("object \"" + object.name + "\" has no UVs to bake into");
    impl_ = std::make_unique<Impl>(scene, object, size, settings, hook);
}

ObjectBake::~ObjectBake() = default;

std::size_t ObjectBake::texels() const {
    return impl_->texels->size();
}

UVTexel ObjectBake::texel(std::size_t i) const {
    return impl_->texels->texel(i);
}

void ObjectBake::shade(std::size_t first, std::size_t last, RenderImage &image, InputRange *range) {
    Impl &b = *impl_;
    Scene &scene = b.scene;
    const RenderSettings &settings = b.settings;
    const WorldMesh &wm = *b.wm;
    const Mesh &mesh = b.mesh;
    const UVLayout &texels = *b.texels;
    const RenderSession &session = *b.session;
    RangeTracker tracker;
    const PixelSamples &pattern = b.pattern;
    const TexelSampleFinder *finder = b.finder.get();
    ProgressBar bar("bake", static_cast<long>(last - first), settings.progress);
    parallelChunks(last - first, 256, settings.threads, [&](size_t begin, size_t end) {
        stopIfInterrupted();
        const CurrentRender current(&b.state);
        // One request per chunk, so that its weight list is allocated once
        // and not once per texel on every thread at the same time.
        SpotRequest request;
        request.fromRay = false; // the baking camera's ray is set below
        // One spot at a place of the layout (a texel's centre, or one of
        // its samples), shaded into out.
        const auto shadeTexel = [&](const UVTexel &t, float *out) {
            request.polygon = t.polygon;
            t.weightsInto(request.vertexWeights,
                          mesh.polygons[static_cast<size_t>(t.polygon)].vertices.size());
            request.spotSize =
                sampleSpotSize(b.texelSize[static_cast<size_t>(t.polygon)], pattern.count());
            request.sx = t.x;
            request.sy = t.y;
            const size_t builder =
                static_cast<size_t>(wm.builderOf[static_cast<size_t>(t.polygon)]);
            LWShaderAccess access = wm.builders[builder]->build(request);
            if (b.hook)
                b.hook(t, access);
            // A baking camera looks straight down the normal from one unit away.
            for (int c = 0; c < 3; ++c)
                access.raySource[c] = access.wPos[c] + access.wNorm[c];
            access.rayLength = 1.0;
            access.cosine = 1.0;
            installRayFunctions(access);
            const Vec3 toViewer = {access.wNorm[0], access.wNorm[1], access.wNorm[2]};
            shadeSpot(scene, settings, session, wm.surfaces[static_cast<size_t>(t.polygon)], access,
                      toViewer, tracker, out);
        };
        for (size_t i = first + begin; i != first + end; ++i) {
            const UVTexel t = texels.texel(i);
            if (!finder) {
                shadeTexel(t, image.at(t.x, t.y));
                continue;
            }
            SampleAverage average(sampleKindOf(settings.pass));
            float sample[4];
            UVTexel at = t;
            for (int s = 0; s < pattern.count(); ++s) {
                const SampleOffset o = pattern.at(t.x, t.y, s);
                if (!finder->find(t.x + o.x, t.y + o.y, at))
                    continue; // off the layout: not part of the texel's surface
                shadeTexel(at, sample);
                average.add(sample);
            }
            if (average.hits() == 0) { // a sliver: its centre alone lies in it
                shadeTexel(t, sample);
                average.add(sample);
            }
            average.resolve(average.hits(), image.at(t.x, t.y));
        }
        bar.advance(static_cast<long>(end - begin));
    });
    // Tangent space (or any other encoding) per texel, once shaded.
    if (settings.encode)
        parallelChunks(last - first, 4096, settings.threads, [&](size_t begin, size_t end) {
            for (size_t i = first + begin; i != first + end; ++i) {
                const UVTexel t = texels.texel(i);
                settings.encode(t, image.at(t.x, t.y));
            }
        });
    if (range)
        *range = tracker.result();
}

RenderImage bakeObject(Scene &scene, Object &object, int size, const RenderSettings &settings,
                       InputRange *range, const BakeSpotHook &hook) {
    ObjectBake bake(scene, object, size, settings, hook);
    RenderImage image = blankImage(size, size, settings.threads);
    bake.shade(0, bake.texels(), image, range);
    padBake(image, object.mesh(), settings.padding, settings.paddingMode, settings.threads);
    return image;
}

} // namespace hostsim
