// The renderer: camera renders and UV bakes of a scene, in tiles on all
// cores. Per spot the host fills the shader access record, runs the
// surface's shaders in order, then lights the spot; a pass picks what lands
// in the image.
#ifndef HOSTSIM_RENDER_RENDERER_H
#define HOSTSIM_RENDER_RENDERER_H

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/shader_access.h"
#include "host/texture_context.h"
#include "hostsim/base/render_image.h"
#include "hostsim/render/tile_plan.h"
#include "hostsim/scene/scene.h"

namespace hostsim {

enum class Pass {
    Color,   // lit colour
    Normal,  // final shading normal as (n + 1) / 2
    Surface, // the colour the shaders left, unlit
    Input,   // a gradient input, as grey over its start..end range
};

std::optional<Pass> passByName(const std::string &name);

// How the render reaches the surfaces' shaders; every member may be null.
struct ShaderCalls {
    std::string (*init)(Scene &scene, int renderMode) = nullptr;
    std::string (*newTime)(Scene &scene, LWFrame frame, LWTime time) = nullptr;
    void (*evaluate)(const Surface &surface, LWShaderAccess &access) = nullptr;
    void (*cleanup)(Scene &scene) = nullptr;
};

// One gradient input that a plug-in registered through its texture context.
struct GradientInput {
    LWTxtrParamFuncs funcs{};
    LWTxtrParamDesc desc{};
    int number = 0; // counted from 1 in the order the plug-in added them
    void *userData = nullptr;
};

// What a bake's padding shows beyond an island's edge: the edge's own
// texels grown outwards, or across a seam what the surface has on the
// other side of it (and the edge grown at an open border).
enum class PaddingMode { Edge, Adjacent };

// Padding rings around a bake's islands by default; kPaddingAll: those
// rings, and then every texel of the map from the nearest padded one.
constexpr int kPaddingRings = 4;
constexpr int kPaddingAll = -1;

struct UVTexel;

// Turns a bake's finished texel colour (RGBA) into the colour the map
// stores, in place, before the padding: a tangent-space bake re-encodes the
// object-space normal. Called from several threads at once, once per texel.
using TexelEncode = std::function<void(const UVTexel &texel, float *rgba)>;

struct RenderSettings {
    int width = 640, height = 480;
    Pass pass = Pass::Color;
    const GradientInput *input = nullptr; // for Pass::Input
    ShaderCalls shaders;
    int threads = 0;       // 0: all cores
    bool progress = false; // draw a progress bar on standard error
    int padding = kPaddingRings; // texels of padding around a bake's UV islands, or kPaddingAll
    PaddingMode paddingMode = PaddingMode::Edge;
    // Samples per pixel of a render, or per texel of a bake (1..kMaxSamples
    // of hostsim/render/pixel_samples.h), averaged by a box filter
    // (hostsim/render/sample_average.h). One shades the centre alone.
    int samples = 1;
    TexelEncode encode;    // a bake's texels as the map stores them; none: as shaded
};

// What the input pass saw, for the note on standard error.
struct InputRange {
    double minimum = 0.0, maximum = 0.0;
    long spots = 0;
};

class RenderSession;
class RayScene;
struct RenderState;

// A render of one frame or of many, as a host runs one: the shaders' init
// when it is made, and their cleanup when it goes, also when a frame fails.
// Each frame is one host time: frame() tells the shaders the scene's current
// time and frame through newTime (which reaches the textures and the
// per-time data of their gradient inputs), then renders through the camera.
// Pose the scene for the frame before calling it. Throws std::runtime_error
// when a shader's init or newTime reports an error.
class FrameRender {
public:
    FrameRender(Scene &scene, const RenderSettings &settings);
    ~FrameRender();
    FrameRender(const FrameRender &) = delete;
    FrameRender &operator=(const FrameRender &) = delete;

    RenderImage frame(const Camera &camera, InputRange *range = nullptr);

    // The same frame in pieces, for a render shared out between processes:
    // prepare() readies the scene's current time as frame() does (the rays,
    // the shaders' newTime), then region() renders one rectangle of it, as
    // an image of the rectangle's size whose pixels are the frame's own.
    void prepare();
    RenderImage region(const Camera &camera, const PixelRect &rect, InputRange *range = nullptr);

private:
    Scene &scene_;
    RenderSettings settings_;
    std::unique_ptr<RenderSession> session_;
    std::unique_ptr<RayScene> rays_;
    std::unique_ptr<RenderState> state_;
};

// Renders the scene through a camera at the scene's time: a FrameRender of
// one frame.
RenderImage renderView(Scene &scene, const Camera &camera, const RenderSettings &settings,
                       InputRange *range = nullptr);

// The largest width and height of a baked map.
constexpr int kMaxBakeSize = 16384;

// Changes a bake's spot before it is shaded: it receives the texel and the
// record built on the texel's polygon (whose ray the baking camera sets
// after it). Called from several threads at once, once per sample of a
// texel: the texel's x and y with the sample's own polygon, triangle and
// weights, all of one texel's samples in turn on one thread.
using BakeSpotHook = std::function<void(const UVTexel &texel, LWShaderAccess &access)>;

// Shades every texel of the object's UV layout as a spot on its polygon (in
// the pose the scene holds), a size x size map with `settings.padding`
// texels of padding (hostsim/render/bake_padding.h). With more than one sample a texel is the mean of
// spots spread over its area (hostsim/render/pixel_samples.h), each on the
// polygon under it (hostsim/render/texel_samples.h). Throws std::runtime_error when the object has
// no UVs.
RenderImage bakeObject(Scene &scene, Object &object, int size, const RenderSettings &settings,
                       InputRange *range = nullptr, const BakeSpotHook &hook = {});

// The same bake in parts of the layout's texel list, for a bake shared out
// between processes: made as bakeObject starts (the layout, the rays, the
// shaders' init and newTime; cleanup when it goes), then shade() shades
// texels [first, last) of the list into a size x size image, unpadded.
class ObjectBake {
public:
    ObjectBake(Scene &scene, Object &object, int size, const RenderSettings &settings,
               const BakeSpotHook &hook = {});
    ~ObjectBake();
    ObjectBake(const ObjectBake &) = delete;
    ObjectBake &operator=(const ObjectBake &) = delete;

    std::size_t texels() const;
    UVTexel texel(std::size_t i) const;
    void shade(std::size_t first, std::size_t last, RenderImage &image,
               InputRange *range = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Grey of a gradient input value over its range, clamped to 0..1.
float inputGrey(double value, const LWTxtrParamDesc &desc);

} // namespace hostsim

#endif
