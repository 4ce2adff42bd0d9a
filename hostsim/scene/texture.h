// Textures of the stand-in host: stacks of layers evaluated at a spot.
//
// Layer kinds (layerType):
//   TLT_PROC  - a constant colour (TXTAG_COLOR);
//   TLT_IMAGE - an image map (TXTAG_IMAGE) with planar (TXTAG_PROJ 0) or UV
//               (TXTAG_PROJ 5) projection;
//   TLT_GRAD  - a gradient driven by an input (TXTAG_INPUT): one of the host's
//               own inputs (kHostGradientInputNames) or, after them, the inputs
//               a plug-in registered through the texture's context.
// The first layer is the bottom of the stack; each later layer is composited
// over the result of the layers before it.
//
// Layer parameter tags: data points at the value (double[3], int, double,
// LWImageID or const char *); setParam and getParam give 0 for a tag the
// layer's kind does not have or a value out of range.
//   every layer:  TXTAG_POSI, TXTAG_SIZE, TXTAG_ROTA (degrees: heading,
//                 pitch, bank), TXTAG_FALL - double[3]; TXTAG_OPAC - double;
//                 TXTAG_BLEND - int (0 normal, 3 multiply, 7 additive)
//   image layers: TXTAG_IMAGE - LWImageID (null for none);
//                 TXTAG_PROJ - int (0 planar, 5 UV); TXTAG_AXIS - int (0 x, 1 y, 2 z);
//                 TXTAG_WWRP, TXTAG_HWRP - int (0 reset, 1 repeat, 2 mirror, 3 edge);
//                 TXTAG_VMAP - const char *, the UV map's name ("" for the first)
//   A UV image layer may hold a tangent-space map (set by the scene, no tag):
//   it then gives the normal it holds in object space, through the rest
//   pose's tangent frame at the spot (hostsim/scene/tangent_layer.h).
//   constant layers: TXTAG_COLOR - double[3]
//   gradient layers: TXTAG_INPUT - int (host inputs first, then the context's)
#ifndef HOSTSIM_SCENE_TEXTURE_H
#define HOSTSIM_SCENE_TEXTURE_H

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/services.h"
#include "hostsim/scene/param_record.h"
#include "hostsim/scene/scene.h"
#include "hostsim/scene/tangent_space.h"

namespace hostsim {

struct ChannelGroup;
struct Channel;
struct Image;
struct Texture;
struct VParam;

// Projections and blend modes the layers know.
constexpr int kProjectionPlanar = 0;
constexpr int kProjectionUV = 5;
constexpr int kBlendNormal = 0;
constexpr int kBlendMultiply = 3;
constexpr int kBlendAdditive = 7;

// The host's own gradient inputs, numbered from 0 for TXTAG_INPUT; a
// context's inputs follow them, its input n (counted from 1) at
// kHostGradientInputCount + n - 1.
constexpr int kHostGradientInputCount = 4;
extern const char *const kHostGradientInputNames[kHostGradientInputCount];
// "Previous Layer" (the luminance of what the layers below gave),
// "X Coordinate", "Y Coordinate", "Z Coordinate" (object-space position).

// The gradient inputs a plug-in registers: the three callbacks and the
// descriptions in the order added.
struct TextureContext : ParamRecord {
    struct Input {
        std::string name;
        std::string itemName;
        LWTxtrParamDesc desc{}; // name and itemName point at the strings above
    };
    LWTxtrParamFuncs funcs{};
    std::vector<std::unique_ptr<Input>> inputs;
};

struct GradientKey {
    double value = 0.0;
    std::array<double, 4> rgba{0, 0, 0, 1};
};

struct TextureLayer : ParamRecord {
    Texture *texture = nullptr;
    int type = TLT_PROC;
    double opacity = 1.0;
    int blend = kBlendNormal;
    Vec3 color{1, 1, 1};
    Image *image = nullptr;
    int projection = kProjectionPlanar;
    int axis = 2;
    Vec3 position{0, 0, 0};
    Vec3 size{1, 1, 1};
    Vec3 rotation{0, 0, 0};
    Vec3 falloff{0, 0, 0};
    int wrapW = 1;
    int wrapH = 1;
    std::string uvMap;
    // An image of normals in the tangent space of the mesh's UV layout, with
    // its green axis: the layer gives them turned into object space.
    bool tangentSpace = false;
    GreenAxis green = GreenAxis::Up;
    int input = 0;
    std::vector<GradientKey> keys; // sorted by value; none: black to white over the input's range
    LWItemID item = nullptr;       // the user's pick for an input that takes an item
    ChannelGroup *envGroup = nullptr;
    // The layer's channels, in this order: Position.X/Y/Z, Size.X/Y/Z,
    // Rotation.H/P/B, Opacity. An enveloped channel overrides the setting
    // at the texture's time.
    std::array<Channel *, 10> channels{};

    // Per-time state of a layer driven by a context input (newtime to cleanup).
    bool timed = false;
    TextureContext *timeContext = nullptr;
    int timeParamNb = 0;
    LWTxtrParamDesc timeDesc{}; // the host's copy, with the pick in itemID
    std::string timeItemName;
    gParamData timeData = nullptr;
};

constexpr int kLayerChannelCount = 10;
extern const char *const kLayerChannelNames[kLayerChannelCount];

struct Texture : ParamRecord {
    int returnType = LWVPDT_COLOR;
    std::string name;
    TextureContext *context = nullptr;
    void *userData = nullptr; // handed to the context's paramTime
    std::vector<TextureLayer *> layers;
    ChannelGroup *envGroup = nullptr;
    VParam *owner = nullptr;   // the parameter whose texture this is, for its events
    bool ownedByParam = false; // destroyed with that parameter
    double time = 0.0;
    int frame = 0;
};

// Evaluates a texture at a spot over a base value: out receives the colour
// (for scalar textures, the value in all three), the result is the
// accumulated coverage of the layers. scene gives the meshes for UV lookups
// (may be null: UV layers then give nothing).
double evaluateTexture(const Texture &texture, const LWMicropol *mp, const double base[3],
                       double out[3], const Scene *scene);

// The colour a gradient gives at an input value (keys sorted by value).
std::array<double, 4> gradientColor(const TextureLayer &layer, double value, double start,
                                    double end);

} // namespace hostsim

#endif
