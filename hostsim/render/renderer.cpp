#include "hostsim/render/renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "hostsim/render/camera.h"
#include "hostsim/render/lighting.h"
#include "hostsim/render/parallel.h"
#include "hostsim/render/progress.h"
#include "hostsim/render/ray_scene.h"
#include "hostsim/render/render_state.h"
#include "hostsim/render/sample_point.h"
#include "hostsim/scene/vec_math.h"

namespace hostsim {

namespace {

constexpr int kTile = 16;

// The shaders' render notifications around one render, and the gradient
// input's per-time data for an input pass. The end runs on every way out.
class RenderSession {
public:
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
            if (in->funcs.paramTime)
                inputData_ =
                    in->funcs.paramTime(in->userData, &desc_, in->number, scene.time, scene.frame);
            return;
        }
        const ShaderCalls &s = settings.shaders;
        std::string error;
        if (s.init) {
            initialised_ = true;
            error = s.init(scene, 0);
            if (!error.empty())
                error = "a shader's init failed: " + error;
        }
        if (error.empty() && s.newTime) {
            initialised_ = true;
            error = s.newTime(scene, scene.frame, scene.time);
            if (!error.empty())
                error = "a shader's newTime failed: " + error;
        }
        if (!error.empty()) {
            // The destructor does not run for a constructor that throws, and
            // shaders that were told of the render are owed their cleanup.
            end();
            throw std::runtime_error(error);
        }
    }
    ~RenderSession() { end(); }
    RenderSession(const RenderSession &) = delete;
    RenderSession &operator=(const RenderSession &) = delete;

    gParamData inputData() const { return inputData_; }

private:
    void end() {
        if (settings_.pass == Pass::Input) {
            const GradientInput *in = settings_.input;
            if (in && in->funcs.paramCleanup)
                in->funcs.paramCleanup(&desc_, in->number, inputData_);
            return;
        }
        if (initialised_ && settings_.shaders.cleanup)
            settings_.shaders.cleanup(scene_);
        initialised_ = false;
    }

    Scene &scene_;
    const RenderSettings &settings_;
    bool initialised_ = false;
    gParamData inputData_ = nullptr;
    LWTxtrParamDesc desc_{};
};

// Minimum and maximum of the input values seen, merged from every thread.
class RangeTracker {
public:
    void add(double v) {
        std::lock_guard<std::mutex> lock(mutex_);
        range_.minimum = range_.spots ? std::min(range_.minimum, v) : v;
        range_.maximum = range_.spots ? std::max(range_.maximum, v) : v;
        ++range_.spots;
    }
    InputRange result() const { return range_; }

private:
    std::mutex mutex_;
    InputRange range_;
};

// What one shaded spot puts into the image for the pass.
void shadeSpot(Scene &scene, const RenderSettings &settings, const RenderSession &session,
               const Surface *surface, LWShaderAccess &access, const Vec3 &toViewer,
               RangeTracker &range, float *out) {
    out[3] = 1.0f;
    if (settings.pass == Pass::Input) {
        LWMicropol mp =
            micropolFromAccess(access, surface ? const_cast<Surface *>(surface)->id() : nullptr);
        LWTxtrParamDesc desc = settings.input->desc;
        const double v = settings.input->funcs.paramEvaluate(&desc, settings.input->number, &mp,
                                                             session.inputData());
        range.add(v);
        out[0] = out[1] = out[2] = inputGrey(v, settings.input->desc);
        return;
    }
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
        if (len > 0.0)
            n = {n[0] / len, n[1] / len, n[2] / len};
        rgb = {(n[0] + 1.0) / 2.0, (n[1] + 1.0) / 2.0, (n[2] + 1.0) / 2.0};
        break;
    }
    case Pass::Input:
        break;
    }
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<float>(rgb[static_cast<size_t>(c)]);
}

// Grows the covered texels of a bake outwards, each new texel the mean of
// its covered neighbours, so that filtering at island edges reads no
// background.
void padIslands(RenderImage &image, int passes) {
    for (int pass = 0; pass < passes; ++pass) {
        RenderImage next = image;
        bool grew = false;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                if (image.at(x, y)[3] > 0.0f)
                    continue;
                float sum[3] = {0, 0, 0};
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if ((dx || dy) && nx >= 0 && ny >= 0 && nx < image.width &&
                            ny < image.height && image.at(nx, ny)[3] > 0.0f) {
                            for (int c = 0; c < 3; ++c)
                                sum[c] += image.at(nx, ny)[c];
                            ++n;
                        }
                    }
                if (!n)
                    continue;
                float *o = next.at(x, y);
                for (int c = 0; c < 3; ++c)
                    o[c] = sum[c] / static_cast<float>(n);
                o[3] = 1.0f;
                grew = true;
            }
        image = std::move(next);
        if (!grew)
            break;
    }
}

} // namespace

std::optional<Pass> passByName(const std::string &name) {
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
    if (!(std::fabs(span) > 0.0) || !std::isfinite(value))
        return 0.0f;
    return static_cast<float>(std::clamp((value - desc.start) / span, 0.0, 1.0));
}

RenderImage renderView(Scene &scene, const Camera &camera, const RenderSettings &settings,
                       InputRange *range) {
    if (settings.width <= 0 || settings.height <= 0)
        throw std::runtime_error("the image size must be positive");
    RayScene rays(scene);
    rays.update(scene.time);
    RenderState state{&rays, scene.time};
    RenderSession session(scene, settings);
    RenderImage image(settings.width, settings.height);
    const PinholeCamera lens(camera, scene.time, settings.width, settings.height);
    RangeTracker tracker;

    const int tilesX = (settings.width + kTile - 1) / kTile;
    const int tilesY = (settings.height + kTile - 1) / kTile;
    ProgressBar bar("render", static_cast<long>(tilesX) * tilesY, settings.progress);
    // One chunk is one tile.
    parallelChunks(
        static_cast<size_t>(tilesX) * static_cast<size_t>(tilesY), 1, settings.threads,
        [&](size_t begin, size_t end) {
            const CurrentRender current(&state);
            for (size_t tile = begin; tile != end; ++tile) {
                const int tx = static_cast<int>(tile % static_cast<size_t>(tilesX));
                const int ty = static_cast<int>(tile / static_cast<size_t>(tilesX));
                const int y1 = std::min(settings.height, (ty + 1) * kTile);
                const int x1 = std::min(settings.width, (tx + 1) * kTile);
                for (int y = ty * kTile; y < y1; ++y)
                    for (int x = tx * kTile; x < x1; ++x) {
                        Vec3 origin, dir;
                        lens.ray(x + 0.5, y + 0.5, origin, dir);
                        const auto hit = rays.intersect(origin, dir, 0.0,
                                                        std::numeric_limits<double>::infinity());
                        if (!hit)
                            continue; // background stays black and transparent
                        LWShaderAccess access =
                            hitAccess(rays, *hit, origin, dir, hit->t * lens.pixelAngle(), x, y);
                        const WorldMesh &wm = rays.meshes()[static_cast<size_t>(hit->mesh)];
                        const Surface *surface = wm.surfaces[static_cast<size_t>(
                            wm.triangles[static_cast<size_t>(hit->triangle)].polygon)];
                        shadeSpot(scene, settings, session, surface, access,
                                  {-dir[0], -dir[1], -dir[2]}, tracker, image.at(x, y));
                    }
                bar.advance();
            }
        });
    if (range)
        *range = tracker.result();
    return image;
}

RenderImage bakeObject(Scene &scene, Object &object, int size, const RenderSettings &settings,
                       InputRange *range, const BakeSpotHook &hook) {
    if (size <= 0 || size > kMaxBakeSize)
        throw std::runtime_error("the map size must be between 1 and " +
                                 std::to_string(kMaxBakeSize));
    if (object.layers.empty() || !object.mesh().hasUVs())
        throw std::runtime_error("object \"" + object.name + "\" has no UVs to bake into");
    RayScene rays(scene);
    rays.update(scene.time);
    const int meshIndex = rays.meshOf(&object);
    if (meshIndex < 0)
        throw std::runtime_error("object \"" + object.name + "\" has no polygons to bake");
    const WorldMesh &wm = rays.meshes()[static_cast<size_t>(meshIndex)];
    const Mesh &mesh = object.mesh();
    const std::vector<UVTexel> texels = rasterizeUVLayout(mesh, size);

    // World size of one texel on each polygon: the square root of the
    // polygon's world area over its UV area.
    std::vector<double> texelSize(mesh.polygons.size(), 0.0);
    for (size_t p = 0; p < mesh.polygons.size(); ++p) {
        const Polygon &poly = mesh.polygons[p];
        if (poly.uvs.size() != poly.vertices.size() || poly.vertices.size() < 3)
            continue;
        double worldArea = 0.0, uvArea = 0.0;
        const Vec3 &a = wm.worldPositions[static_cast<size_t>(poly.vertices[0])];
        for (size_t i = 1; i + 1 < poly.vertices.size(); ++i) {
            const Vec3 &b = wm.worldPositions[static_cast<size_t>(poly.vertices[i])];
            const Vec3 &c = wm.worldPositions[static_cast<size_t>(poly.vertices[i + 1])];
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

    RenderState state{&rays, scene.time};
    RenderSession session(scene, settings);
    RenderImage image(size, size);
    RangeTracker tracker;
    ProgressBar bar("bake", static_cast<long>(texels.size()), settings.progress);
    parallelChunks(texels.size(), 256, settings.threads, [&](size_t begin, size_t end) {
        const CurrentRender current(&state);
        for (size_t i = begin; i != end; ++i) {
            const UVTexel &t = texels[i];
            SpotRequest request;
            request.polygon = t.polygon;
            request.vertexWeights = t.weights;
            request.spotSize = texelSize[static_cast<size_t>(t.polygon)];
            request.sx = t.x;
            request.sy = t.y;
            const size_t builder =
                static_cast<size_t>(wm.builderOf[static_cast<size_t>(t.polygon)]);
            LWShaderAccess access = wm.builders[builder]->build(request);
            if (hook)
                hook(t, access);
            // A baking camera looks straight down the normal from one unit away.
            for (int c = 0; c < 3; ++c)
                access.raySource[c] = access.wPos[c] + access.wNorm[c];
            access.rayLength = 1.0;
            access.cosine = 1.0;
            installRayFunctions(access);
            const Vec3 toViewer = {access.wNorm[0], access.wNorm[1], access.wNorm[2]};
            shadeSpot(scene, settings, session, wm.surfaces[static_cast<size_t>(t.polygon)], access,
                      toViewer, tracker, image.at(t.x, t.y));
        }
        bar.advance(static_cast<long>(end - begin));
    });
    padIslands(image, settings.padding);
    if (range)
        *range = tracker.result();
    return image;
}

} // namespace hostsim
