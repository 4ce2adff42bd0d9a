/*
 * Evaluates a texture at a render spot by running through its layers in list order and blending
 * each onto the colour so far. layerColor gives a layer's colour and alpha from a constant, an
 * image or a gradient, and a layer that cannot give one is skipped without disturbing the rest.
 * Image layers find their UV by planar projection or from the mesh, and the same mapping is handed
 * to the footprint code for filtered lookups. Gradient layers may be driven by the colour
 * accumulated below them, so the order of layers affects more than the blending.
 */
#include "hostsim/scene/texture.h"

#include <algorithm>
#include <cmath>

#include "hostsim/scene/envelope.h"
#include "hostsim/scene/image.h"
#include "hostsim/scene/param_world.h"
#include "hostsim/scene/tangent_layer.h"
#include "hostsim/scene/texture_filter.h"

namespace hostsim {

// The order is the numbering gradientInput uses for layer.input: 0 is the colour below, and 1 to 3
// pick oPos[0] to oPos[2].
const char *const kHostGradientInputNames[kHostGradientInputCount] = {
    "Previous Layer", "X Coordinate", "Y Coordinate", "Z Coordinate"};

namespace {

double luminance(const double c[3]) {
    // The Rec. 709 weights sum to 1, so a grey keeps its value.
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

double clamp01(double x) {
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

// A layer setting, taken from its channel's envelope at the texture's time
// when the channel is enveloped.
double setting(const TextureLayer &layer, int channel, double fixed) {
    const Channel *c = layer.channels[channel];
    return c && c->envelope ? c->envelope->evaluate(layer.texture->time) : fixed;
}

// Reads three consecutive channels starting at first: planarUV uses 0 for position, 3 for size and
// 6 for rotation, and evaluateTexture reads opacity from channel 9.
Vec3 settings3(const TextureLayer &layer, int first, const Vec3 &fixed) {
    return {setting(layer, first, fixed[0]), setting(layer, first + 1, fixed[1]),
            setting(layer, first + 2, fixed[2])};
}

ImageWrap wrapOf(int mode) {
    switch (mode) {
    case 0:
        return ImageWrap::Reset;
    case 2:
        return ImageWrap::Mirror;
    case 3:
        return ImageWrap::Edge;
    // Mode 1 and unlisted values both repeat.
    default:
        return ImageWrap::Repeat;
    }
}

// Planar projection of the object-space position onto the layer's plane:
// axis x maps (z, y), axis y maps (x, z), axis z maps (x, y) onto (u, v),
// centred on the layer's position and one layer size across.
bool planarUV(const TextureLayer &layer, const LWMicropol &mp, double &u, double &v) {
    const Vec3 position = settings3(layer, 0, layer.position);
    Vec3 size = settings3(layer, 3, layer.size);
    const Vec3 rotation = settings3(layer, 6, layer.rotation);
    // The layer's placement is undone step by step: position, then rotation, then size. Dividing
    // by the size before turning back would scale along the wrong axes. Unrotated, with position 1
    // and size 2, a point at x = 2 becomes 0.5, and the centring below makes it 1, the image's
    // edge.
    Vec3 p{mp.oPos[0] - position[0], mp.oPos[1] - position[1], mp.oPos[2] - position[2]};
    if (rotation[0] != 0.0 || rotation[1] != 0.0 || rotation[2] != 0.0)
        p = mul(inverse(rotationXYZ(rotation)), p);
    for (int a = 0; a < 3; ++a) {
        // A flat extent (an auto-sized plane) would divide by zero.
        if (!(std::fabs(size[a]) > 1e-12))
            size[a] = 1.0;
        p[a] /= size[a];
    }
    switch (layer.axis) {
    case 0:
        u = p[2], v = p[1];
        break;
    case 1:
        u = p[0], v = p[2];
        break;
    default:
        u = p[0], v = p[1];
        break;
    }
    u += 0.5;
    v += 0.5;
    // No position is rejected; coordinates outside 0..1 are left to the wrap modes given to the
    // image lookup.
    return true;
}

// UV of the spot: the polygon's per-vertex UVs, or else a TXUV vertex map
// (the named one, or the first), blended by the spot's vertex weights. With
// `spotObject`, also the object whose polygon the spot is on.
bool meshUV(const TextureLayer &layer, const LWMicropol &mp, const Scene *scene, double &u,
            double &v, const Object **spotObject = nullptr) {
    if (!scene || !mp.objID || !mp.polygon)
        return false;
    auto *object = dynamic_cast<const Object *>(const_cast<Scene *>(scene)->findItem(mp.objID));
    if (!object || object->layers.empty())
        return false;
    const Mesh &mesh = object->mesh();
    const int pi = polygonIndex(mp.polygon);
    if (pi < 0 || pi >= static_cast<int>(mesh.polygons.size()))
        return false;
    const Polygon &poly = mesh.polygons[pi];
    // The polygon's own UVs win even when the layer names a map; vertex maps are searched only
    // when the polygon lacks one UV per vertex.
    const VertexMap *vmap = nullptr;
    if (poly.uvs.size() != poly.vertices.size())
        for (const VertexMap &m : mesh.vertexMaps)
            if (m.type == LWID_('T', 'X', 'U', 'V') && m.dimension >= 2 &&
                (layer.uvMap.empty() || m.name == layer.uvMap)) {
                vmap = &m;
                break;
            }
    if (poly.uvs.size() != poly.vertices.size() && !vmap)
        return false;
    double su = 0.0, sv = 0.0, sw = 0.0;
    for (int k = 0; k < 4; ++k) {
        if (!mp.verts[k] || !(mp.weights[k] > 0.0f))
            continue;
        const int point = pointIndex(mp.verts[k]);
        const float *uv = nullptr;
        if (vmap) {
            auto it = vmap->values.find(point);
            if (it != vmap->values.end() && it->second.size() >= 2)
                uv = it->second.data();
        } else {
            for (size_t j = 0; j < poly.vertices.size(); ++j)
                if (poly.vertices[j] == point) {
                    uv = poly.uvs[j].data();
                    break;
                }
        }
        if (!uv)
            continue;
        su += mp.weights[k] * uv[0];
        sv += mp.weights[k] * uv[1];
        // Only points that have a UV add to sw, and dividing by it rescales the rest: with weights
        // 0.5, 0.3 and 0.2 and no UV on the last, the sums are divided by 0.8 instead of being
        // pulled towards 0.
        sw += mp.weights[k];
    }
    if (!(sw > 0.0))
        return false;
    u = su / sw;
    v = sv / sw;
    if (spotObject)
        *spotObject = object;
    return true;
}

// The layer's (u, v) at a spot, for the footprint of a filtered lookup.
struct LayerAt {
    const TextureLayer &layer;
    const Scene *scene;
};

// Callback for spotFootprint. The context is the LayerAt on imageColor's stack, so it is valid
// only during that call. The projection is chosen as in layerColor, so that the footprint is
// measured in the same UVs as the spot itself.
bool layerUV(const void *context, const LWMicropol &mp, double &u, double &v) {
    const auto &at = *static_cast<const LayerAt *>(context);
    return at.layer.projection == kProjectionUV ? meshUV(at.layer, mp, at.scene, u, v)
                                                : planarUV(at.layer, mp, u, v);
}

// The layer's image at (u, v) of the spot, read with the scene's filter over
// the spot's footprint (bilinearly without a scene or a footprint).
std::array<float, 4> imageColor(const TextureLayer &layer, const LWMicropol &mp,
                                const Scene *scene, double u, double v) {
    const ImageWrap wrapU = wrapOf(layer.wrapW), wrapV = wrapOf(layer.wrapH);
    const TextureFilter filter =
        scene && scene->params ? scene->params->textureFilter() : TextureFilter::Bilinear;
    UVFootprint footprint;
    const LayerAt at{layer, scene};
    // The filter is tested first so that bilinear lookups skip the cost of a footprint.
    if (filter == TextureFilter::Bilinear || !spotFootprint(mp, layerUV, &at, footprint))
        return layer.image->sample(u, v, wrapU, wrapV);
    return filteredSample(*layer.image, u, v, footprint, wrapU, wrapV, filter);
}

// The value that drives a gradient layer, with its default range. False
// when the input cannot be had (a context input before newtime, or one
// whose context is gone).
bool gradientInput(const TextureLayer &layer, const LWMicropol &mp, const double below[3],
                   double &value, double &start, double &end) {
    if (layer.input >= 0 && layer.input < kHostGradientInputCount) {
        if (layer.input == 0) {
            value = luminance(below);
            start = 0.0, end = 1.0;
        } else {
            value = mp.oPos[layer.input - 1];
            start = -1.0, end = 1.0;
        }
        return true;
    }
    const Texture &t = *layer.texture;
    // The time data belongs to the context it was made in, so it is used only while the texture
    // still has that context. The separate null test matters when both contexts are null and thus
    // compare equal, and it must precede the read of funcs.
    if (!layer.timed || !layer.timeData || layer.timeContext != t.context || !t.context ||
        !t.context->funcs.paramEvaluate)
        return false;
    value = t.context->funcs.paramEvaluate(const_cast<LWTxtrParamDesc *>(&layer.timeDesc),
                                           layer.timeParamNb, const_cast<LWMicropol *>(&mp),
                                           layer.timeData);
    start = layer.timeDesc.start;
    end = layer.timeDesc.end;
    // An infinite or NaN value makes layerColor drop the layer rather than carry it into the
    // blend.
    return std::isfinite(value);
}

// Colour and coverage of one layer at the spot; false when it gives nothing.
bool layerColor(const TextureLayer &layer, const LWMicropol &mp, const double below[3],
                const Scene *scene, double colour[3], double &alpha) {
    switch (layer.type) {
    case TLT_PROC:
        colour[0] = layer.color[0], colour[1] = layer.color[1], colour[2] = layer.color[2];
        alpha = 1.0;
        return true;
    case TLT_IMAGE: {
        if (!layer.image)
            return false;
        double u = 0.0, v = 0.0;
        const Object *object = nullptr;
        const bool ok = layer.projection == kProjectionUV ? meshUV(layer, mp, scene, u, v, &object)
                                                          : planarUV(layer, mp, u, v);
        if (!ok)
            return false;
        const auto px = imageColor(layer, mp, scene, u, v);
        colour[0] = px[0], colour[1] = px[1], colour[2] = px[2];
        alpha = px[3];
        // A tangent-space map needs the object's frames, so under planar projection, where object
        // stays null, the layer gives nothing. The same happens when the UV came from a vertex
        // map, because objectSpaceColour requires the polygon's own UVs.
        return !layer.tangentSpace ||
               (object && objectSpaceColour(mp, *object, layer.green, colour));
    }
    case TLT_GRAD: {
        double value = 0.0, start = 0.0, end = 1.0;
        if (!gradientInput(layer, mp, below, value, start, end))
            return false;
        const auto c = gradientColor(layer, value, start, end);
        colour[0] = c[0], colour[1] = c[1], colour[2] = c[2];
        alpha = c[3];
        return true;
    }
    default:
        return false;
    }
}

} // namespace

std::array<double, 4> gradientColor(const TextureLayer &layer, double value, double start,
                                    double end) {
    const auto &keys = layer.keys;
    // Without keys the gradient is an opaque grey ramp over the input's range: 0.5 in -1..1 gives
    // 0.75. An empty range gives black.
    if (keys.empty()) {
        const double span = end - start;
        const double s = span != 0.0 ? clamp01((value - start) / span) : 0.0;
        return {s, s, s, 1.0};
    }
    // Outside the keys the end colours hold. The search below expects keys in ascending order of
    // value and does not sort them.
    if (value <= keys.front().value)
        return keys.front().rgba;
    if (value >= keys.back().value)
        return keys.back().rgba;
    // Two keys at one value make a hard step: with keys at 0, 0.5, 0.5 and 1, an input of exactly
    // 0.5 takes the second key's colour, and anything just above starts from the third's.
    for (size_t i = 1; i < keys.size(); ++i)
        if (value <= keys[i].value) {
            const GradientKey &a = keys[i - 1], &b = keys[i];
            const double span = b.value - a.value;
            const double s = span > 0.0 ? (value - a.value) / span : 1.0;
            std::array<double, 4> c{};
            for (int k = 0; k < 4; ++k)
                c[k] = a.rgba[k] + (b.rgba[k] - a.rgba[k]) * s;
            return c;
        }
    // Reached for a NaN value, which fails the comparisons above.
    return keys.back().rgba;
}

double evaluateTexture(const Texture &texture, const LWMicropol *mp, const double base[3],
                       double out[3], const Scene *scene) {
    // Works on a copy that is written out at the end, so base and out may be the same array.
    // Without a spot the base comes back with coverage 0.
    double c[3] = {base[0], base[1], base[2]};
    double coverage = 0.0;
    const bool scalar = texture.returnType != LWVPDT_COLOR;
    if (mp)
        for (const TextureLayer *layer : texture.layers) {
            double l[3] = {0, 0, 0}, a = 0.0;
            if (!layerColor(*layer, *mp, c, scene, l, a))
                continue;
            // Clamped after the product, so an enveloped opacity above 1 or below 0 cannot push
            // the blend past either end.
            a = clamp01(a * setting(*layer, 9, layer->opacity));
            if (scalar)
                l[0] = l[1] = l[2] = luminance(l);
            for (int k = 0; k < 3; ++k) {
                switch (layer->blend) {
                case kBlendMultiply:
                    // Fades between the colour below and its product with the layer: 0.8 below,
                    // 0.5 in the layer and alpha 0.5 give 0.4 + 0.2 = 0.6.
                    c[k] = c[k] * (1.0 - a) + c[k] * l[k] * a;
                    break;
                case kBlendAdditive:
                    // The sum is not limited, so it may exceed 1.
                    c[k] = c[k] + l[k] * a;
                    break;
                default:
                    c[k] = c[k] * (1.0 - a) + l[k] * a;
                    break;
                }
            }
            // What shows through shrinks by each layer's alpha, whatever its blend mode: two
            // layers at 0.5 cover 0.75.
            coverage = 1.0 - (1.0 - coverage) * (1.0 - a);
        }
    out[0] = c[0], out[1] = c[1], out[2] = c[2];
    return coverage;
}

} // namespace hostsim
