// Building parameters, textures and images of the stand-in host from C++:
// for the JSON scene loader, tests and benchmarks.
//
// Everything works on a scene's parameter records (Scene::params), the same
// ones the host's services hand to a plug-in, so a parameter that a plug-in
// made (its LWVParmID) can be given a texture here and evaluated there.
//
//   Image *img = makeImage(scene, "checker", 2, 2, rgbaPixels);
//   TextureLayer *layer = addImageLayer(scene, vparam, img, uvImageLayer());
//   addGradientLayer(scene, vparam, "Bump", {{0, {0, 0, 0, 1}}, {1, {1, 1, 1, 1}}});
//   setParamValue(scene, vparam, {0.5, 0.5, 0.5});
//   setParamEnvelopeKeys(scene, vparam, 0, {{0.0, 0.0}, {1.0, 1.0}});
//
// Layers are appended on top of the stack (the first layer is the bottom),
// and adding one to a parameter's texture sends the parameter's
// layer-added event, as the host's own texture editor does. A gradient
// layer driven by a plug-in's input gives nothing until the texture has
// had its newtime (the shader's newTime forwards it), because that is when
// the host asks the plug-in for the input's per-time data. Functions given
// an unknown handle do nothing and return null or false.
#ifndef HOSTSIM_SCENE_TEXTURE_BUILDING_H
#define HOSTSIM_SCENE_TEXTURE_BUILDING_H

#include <string>
#include <utility>
#include <vector>

#include "hostsim/scene/param_world.h"

namespace hostsim {

// ---- images

// An image from pixels in memory: width * height RGBA floats, row 0 at the
// top. Null when the sizes do not match.
Image *makeImage(Scene &scene, const std::string &name, int width, int height,
                 const std::vector<float> &rgba);
// (An image read from a file: loadImageFile, hostsim/io/image_file.h.)

// ---- parameters

VParam *findVParam(Scene &scene, LWVParmID id);
// A parameter of the host's own (for scenes and tests without a plug-in).
LWVParmID makeVParam(Scene &scene, int paramType, int textureType);
bool setParamValue(Scene &scene, LWVParmID id, const Vec3 &value);
// Keys (time, value) on one component's envelope, made when missing. The
// components of a colour or vector are enveloped together: the others get
// envelopes too, flat at their current value. Null for a component the
// parameter does not have.
Envelope *setParamEnvelopeKeys(Scene &scene, LWVParmID id, int component,
                               const std::vector<std::pair<double, double>> &keys);
// The parameter's texture, made when it has none; its texture state is on.
Texture *paramTexture(Scene &scene, LWVParmID id);

// ---- layers

struct ImageLayerOptions {
    int projection = kProjectionPlanar;
    int axis = 2;      // planar axis: 0 x, 1 y, 2 z
    std::string uvMap; // UV projection: the TXUV map, "" for the polygon UVs or the first
    Vec3 position{0, 0, 0};
    Vec3 size{1, 1, 1};
    int wrapW = 1, wrapH = 1; // 0 reset, 1 repeat, 2 mirror, 3 edge
    bool tangentSpace = false; // UV projection: the image holds tangent-space normals
    GreenAxis green = GreenAxis::Up;
    double opacity = 1.0;
    int blend = kBlendNormal;
};
inline ImageLayerOptions uvImageLayer() {
    ImageLayerOptions o;
    o.projection = kProjectionUV;
    return o;
}

TextureLayer *addConstantLayer(Scene &scene, Texture &texture, const Vec3 &colour,
                               double opacity = 1.0);
TextureLayer *addImageLayer(Scene &scene, Texture &texture, Image *image,
                            const ImageLayerOptions &options = {});
// A gradient layer driven by an input named as the host's own
// (kHostGradientInputNames) or as one of the texture context's inputs.
// Null when no input has that name.
TextureLayer *addGradientLayer(Scene &scene, Texture &texture, const std::string &inputName,
                               const std::vector<GradientKey> &keys = {}, LWItemID item = nullptr);

// The same on a parameter's texture (made when missing).
TextureLayer *addConstantLayer(Scene &scene, LWVParmID id, const Vec3 &colour,
                               double opacity = 1.0);
TextureLayer *addImageLayer(Scene &scene, LWVParmID id, Image *image,
                            const ImageLayerOptions &options = {});
TextureLayer *addGradientLayer(Scene &scene, LWVParmID id, const std::string &inputName,
                               const std::vector<GradientKey> &keys = {}, LWItemID item = nullptr);

// The TXTAG_INPUT number of an input name for a texture, or -1.
int gradientInputIndex(const Texture &texture, const std::string &inputName);

// Keys on one of the layer's channels (kLayerChannelNames), which then
// overrides that setting at the texture's time. Null for an unknown channel.
Envelope *setLayerChannelKeys(Scene &scene, TextureLayer &layer, const std::string &channel,
                              const std::vector<std::pair<double, double>> &keys);

// Fits the layer's position and size to the box that the owner parameter's
// event function gives for LWVPEC_SIZE. False without an owner with an
// event function, or for a box that is not one.
bool autoSizeLayer(Scene &scene, TextureLayer &layer);

} // namespace hostsim

#endif
