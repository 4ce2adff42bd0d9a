/*
 * Fills a scene's parameter records directly from C++: images, parameter values, envelopes and
 * texture layers. Nearly every function goes through scene.params, which creates the records, and
 * then writes plain fields on what it gets back. The overloads taking a parameter handle resolve
 * it with findVParam, get or make its texture through paramTexture, and pass that to the overload
 * taking a Texture, so the layer setup exists once. An unknown handle comes back from the lookup
 * as null and ends the call before anything is changed.
 */
#include "hostsim/scene/texture_building.h"

#include <algorithm>

namespace hostsim {

Image *makeImage(Scene &scene, const std::string &name, int width, int height,
                 const std::vector<float> &rgba) {
    // Checked before addImage, so a rejected call leaves no image in the scene. The signs are
    // tested first because a negative size cast to size_t would become huge, and the casts keep
    // the product out of int. A 2 by 2 image needs exactly 16 floats.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return nullptr;
    Image *img = scene.params->addImage(name, "");
    img->width = width;
    img->height = height;
    img->pixels = rgba;
    return img;
}

VParam *findVParam(Scene &scene, LWVParmID id) {
    return scene.params->find<VParam>(id);
}

LWVParmID makeVParam(Scene &scene, int paramType, int textureType) {
    return reinterpret_cast<LWVParmID>(scene.params->createVParam(paramType, textureType));
}

bool setParamValue(Scene &scene, LWVParmID id, const Vec3 &value) {
    VParam *p = findVParam(scene, id);
    if (!p)
        return false;
    p->value = value;
    return true;
}

Envelope *setParamEnvelopeKeys(Scene &scene, LWVParmID id, int component,
                               const std::vector<std::pair<double, double>> &keys) {
    VParam *p = findVParam(scene, id);
    Envelope *e = p ? scene.params->ensureEnvelope(*p, component) : nullptr;
    if (!e)
        return nullptr;
    // The keys given replace the earlier ones; an empty list leaves the envelope in place without
    // keys.
    e->keys.clear();
    for (const auto &k : keys)
        e->addKey(k.first, k.second);
    return e;
}

Texture *paramTexture(Scene &scene, LWVParmID id) {
    VParam *p = findVParam(scene, id);
    return p ? scene.params->ensureTexture(*p) : nullptr;
}

TextureLayer *addConstantLayer(Scene &scene, Texture &texture, const Vec3 &colour, double opacity) {
    TextureLayer *l = scene.params->addLayer(texture, TLT_PROC);
    l->color = colour;
    l->opacity = opacity;
    return l;
}

TextureLayer *addImageLayer(Scene &scene, Texture &texture, Image *image,
                            const ImageLayerOptions &o) {
    TextureLayer *l = scene.params->addLayer(texture, TLT_IMAGE);
    l->image = image;
    l->projection = o.projection;
    l->axis = o.axis;
    l->uvMap = o.uvMap;
    l->position = o.position;
    l->size = o.size;
    l->wrapW = o.wrapW;
    l->wrapH = o.wrapH;
    l->tangentSpace = o.tangentSpace;
    l->green = o.green;
    // The flag belongs to the whole scene and is only ever raised here, so adding an ordinary
    // layer later does not clear it.
    if (o.tangentSpace)
        scene.tangentSpaceLayers = true; // renders then make the tangent frames
    l->opacity = o.opacity;
    l->blend = o.blend;
    return l;
}

// Host names are tried first, so a context input of the same name cannot be reached by name; among
// equal context names the first registered wins. The context's second input has i = 1 and gets 4 +
// 1 = 5.
int gradientInputIndex(const Texture &texture, const std::string &inputName) {
    for (int i = 0; i < kHostGradientInputCount; ++i)
        if (inputName == kHostGradientInputNames[i])
            return i;
    if (texture.context)
        for (size_t i = 0; i < texture.context->inputs.size(); ++i)
            if (texture.context->inputs[i]->name == inputName)
                return kHostGradientInputCount + static_cast<int>(i);
    return -1;
}

TextureLayer *addGradientLayer(Scene &scene, Texture &texture, const std::string &inputName,
                               const std::vector<GradientKey> &keys, LWItemID item) {
    const int input = gradientInputIndex(texture, inputName);
    // Resolved before addLayer, so an unknown name adds no layer to the stack.
    if (input < 0)
        return nullptr;
    TextureLayer *l = scene.params->addLayer(texture, TLT_GRAD);
    l->input = input;
    l->keys = keys;
    // gradientColor needs the keys sorted by value. The stable sort keeps keys of equal value in
    // the caller's order: values 1, 0, 1 become 0, then the first 1, then the last.
    std::stable_sort(l->keys.begin(), l->keys.end(),
                     [](const GradientKey &a, const GradientKey &b) { return a.value < b.value; });
    l->item = item;
    return l;
}

TextureLayer *addConstantLayer(Scene &scene, LWVParmID id, const Vec3 &colour, double opacity) {
    Texture *t = paramTexture(scene, id);
    return t ? addConstantLayer(scene, *t, colour, opacity) : nullptr;
}

TextureLayer *addImageLayer(Scene &scene, LWVParmID id, Image *image,
                            const ImageLayerOptions &options) {
    Texture *t = paramTexture(scene, id);
    return t ? addImageLayer(scene, *t, image, options) : nullptr;
}

TextureLayer *addGradientLayer(Scene &scene, LWVParmID id, const std::string &inputName,
                               const std::vector<GradientKey> &keys, LWItemID item) {
    // The texture is made before the input name is looked up, so an unknown name returns null yet
    // leaves the parameter with a texture.
    Texture *t = paramTexture(scene, id);
    return t ? addGradientLayer(scene, *t, inputName, keys, item) : nullptr;
}

Envelope *setLayerChannelKeys(Scene &scene, TextureLayer &layer, const std::string &channel,
                              const std::vector<std::pair<double, double>> &keys) {
    for (Channel *c : layer.channels)
        if (c && c->name == channel) {
            // Reached only once the name has matched, so an unknown channel name gives no channel
            // an envelope.
            Envelope *e = scene.params->envelopeChannel(c);
            e->keys.clear();
            for (const auto &k : keys)
                e->addKey(k.first, k.second);
            return e;
        }
    return nullptr;
}

bool autoSizeLayer(Scene &scene, TextureLayer &layer) {
    return scene.params->autoSizeLayer(layer);
}

} // namespace hostsim
