// Textures, their layers and the gradient-input contexts that plug-ins
// register ("Texture Functions 3"). The layer tags are listed in
// hostsim/scene/texture.h.
#include <cmath>
#include <cstring>
#include <new>

#include "host/services.h"
#include "hostsim/scene/param_world.h"
#include "hostsim/services/current_scene.h"
#include "hostsim/services/handle_list.h"
#include "hostsim/services/host_records.h"
#include "hostsim/services/service_guard.h"
#include "hostsim/services/service_tables.h"

namespace hostsim {

namespace {

// The handle is the record's address in the current parameter world; without such a world there is
// nothing to own a context and the answer is null.
LWTxtrContextID txContextCreate(LWTxtrParamFuncs funcs) noexcept {
    return guarded(nullptr, [&]() -> LWTxtrContextID {
        ParamWorld *w = currentParamWorld();
        return w ? reinterpret_cast<LWTxtrContextID>(w->createContext(funcs)) : nullptr;
    });
}

void txContextDestroy(LWTxtrContextID id) noexcept {
    guarded([&] {
        // The record lookup comes first throughout this service, and the use of
        // currentParamWorld() without a null test relies on it having succeeded. A handle that
        // gives no record is ignored.
        if (TextureContext *c = currentRecord<TextureContext>(id))
            currentParamWorld()->destroyContext(c);
    });
}

void txContextAddParam(LWTxtrContextID id, LWTxtrParamDesc param) noexcept {
    guarded([&] {
        TextureContext *c = currentRecord<TextureContext>(id);
        if (!c)
            return;
        // The host keeps its own copy of the description and of its texts.
        auto input = std::make_unique<TextureContext::Input>();
        input->name = param.name ? param.name : "";
        input->itemName = param.itemName ? param.itemName : "";
        // The whole description is copied first and its text pointers are redirected afterwards;
        // in the other order the copy would bring back the plug-in's pointers. A missing name
        // becomes an empty text, while a missing item name stays null.
        input->desc = param;
        input->desc.name = input->name.c_str();
        input->desc.itemName = param.itemName ? input->itemName.c_str() : nullptr;
        // Each input is a heap record of its own because desc points into its strings. Kept by
        // value, short texts could change address when the vector grows, leaving those pointers
        // dangling.
        c->inputs.push_back(std::move(input));
    });
}

LWTextureID txCreate(int returnType, const char *name, LWTxtrContextID context,
                     void *userData) noexcept {
    return guarded(nullptr, [&]() -> LWTextureID {
        ParamWorld *w = currentParamWorld();
        if (!w)
            return nullptr;
        // A null or unknown context does not refuse the texture; it is made without one, and its
        // gradients then have only the host's own inputs.
        return reinterpret_cast<LWTextureID>(w->createTexture(
            returnType, name ? name : "", w->find<TextureContext>(context), userData));
    });
}

void txDestroy(LWTextureID id) noexcept {
    guarded([&] {
        if (Texture *t = currentRecord<Texture>(id))
            currentParamWorld()->destroyTexture(t);
    });
}

// The target comes first. Both handles must be known, otherwise the target keeps its settings.
void txCopy(LWTextureID to, LWTextureID from) noexcept {
    guarded([&] {
        Texture *t = currentRecord<Texture>(to), *f = currentRecord<Texture>(from);
        if (t && f)
            currentParamWorld()->copyTexture(*t, *f);
    });
}

void txNewTime(LWTextureID id, LWTime time, LWFrame frame) noexcept {
    guarded([&] {
        if (Texture *t = currentRecord<Texture>(id))
            currentParamWorld()->textureNewTime(*t, time, frame, currentScene());
    });
}

void txCleanup(LWTextureID id) noexcept {
    guarded([&] {
        if (Texture *t = currentRecord<Texture>(id))
            currentParamWorld()->textureCleanup(*t);
    });
}

void txLoad(LWTextureID id, const LWLoadState *load) noexcept {
    guarded([&] {
        Texture *t = currentRecord<Texture>(id);
        if (t && load)
            loadTextureRecord(*currentParamWorld(), *t, *load);
    });
}

void txSave(LWTextureID id, const LWSaveState *save) noexcept {
    guarded([&] {
        Texture *t = currentRecord<Texture>(id);
        if (t && save)
            saveTextureRecord(*t, *save);
    });
}

// The texture is evaluated over a black, all-zero base. If the result is (0.2, 0.4, 0.6) with
// coverage 0.5, rv receives the three numbers; a colour texture then returns 0.5 and any other
// type 0.2. An unknown texture returns 0 and leaves rv untouched.
double txEvaluate(LWTextureID id, LWMicropol *mp, double *rv) noexcept {
    return guarded(0.0, [&]() -> double {
        Texture *t = currentRecord<Texture>(id);
        if (!t)
            return 0.0;
        const double base[3] = {0, 0, 0};
        double out[3] = {0, 0, 0};
        const double coverage = evaluateTexture(*t, mp, base, out, currentScene());
        // rv is optional and is written only after the evaluation has finished, so a throw leaves
        // the caller's array as it was.
        if (rv)
            rv[0] = out[0], rv[1] = out[1], rv[2] = out[2];
        // Colour textures answer with their coverage, the others with their value.
        return t->returnType == LWVPDT_COLOR ? coverage : out[0];
    });
}

void txSetEnvGroup(LWTextureID id, LWChanGroupID group) noexcept {
    guarded([&] {
        ParamWorld *w = currentParamWorld();
        Texture *t = w ? w->find<Texture>(id) : nullptr;
        if (!t)
            return;
        ChannelGroup *g = w->find<ChannelGroup>(group);
        // Tells a null handle from an unknown one: null is passed on as no group, while an unknown
        // handle leaves the texture's present group in place.
        if (group && !g)
            return;
        w->setTextureEnvGroup(*t, g);
    });
}

LWTLayerID txFirstLayer(LWTextureID id) noexcept {
    Texture *t = currentRecord<Texture>(id);
    return t && !t->layers.empty() ? reinterpret_cast<LWTLayerID>(t->layers.front()) : nullptr;
}

// The search runs in the given texture's own list, so the caller must pass the texture that holds
// the layer.
LWTLayerID txNextLayer(LWTextureID id, LWTLayerID layer) noexcept {
    Texture *t = currentRecord<Texture>(id);
    return t ? reinterpret_cast<LWTLayerID>(nextIn(t->layers, layer)) : nullptr;
}

LWTLayerID txLayerAdd(LWTextureID id, int layerType) noexcept {
    return guarded(nullptr, [&]() -> LWTLayerID {
        Texture *t = currentRecord<Texture>(id);
        // The range test relies on the layer type constants being consecutive from TLT_IMAGE to
        // TLT_GRAD; a type added outside that range would be refused here.
        if (!t || layerType < TLT_IMAGE || layerType > TLT_GRAD)
            return nullptr;
        return reinterpret_cast<LWTLayerID>(currentParamWorld()->addLayer(*t, layerType));
    });
}

int txLayerType(LWTLayerID id) noexcept {
    TextureLayer *l = currentRecord<TextureLayer>(id);
    return l ? l->type : -1;
}

// The host's inputs and those registered on the texture's context share one index range. With two
// registered inputs the highest valid index is kHostGradientInputCount + 1.
int inputCount(const TextureLayer &l) {
    const TextureContext *c = l.texture ? l.texture->context : nullptr;
    return kHostGradientInputCount + (c ? static_cast<int>(c->inputs.size()) : 0);
}

bool validWrap(int w) {
    return w >= 0 && w <= 3;
}
bool validBlend(int b) {
    return b == kBlendNormal || b == kBlendMultiply || b == kBlendAdditive;
}

// Returns 1 when the value was stored, and 0 with the layer unchanged for an unknown layer, null
// data, an unknown tag, a tag that does not suit the layer type or a value out of range. The tag
// fixes what data points to: three doubles, one double, an int, an image handle or a text pointer.
int txSetParam(LWTLayerID id, int tag, void *data) noexcept {
    return guarded(0, [&]() -> int {
        ParamWorld *w = currentParamWorld();
        TextureLayer *l = w ? w->find<TextureLayer>(id) : nullptr;
        if (!l || !data)
            return 0;
        const bool image = l->type == TLT_IMAGE;
        // Settings that are no numbers would poison every spot; refuse them.
        auto vec = [&](Vec3 &v) {
            // All three components are tested before the first is stored, so a refused vector
            // cannot leave the layer half changed.
            const double *d = static_cast<const double *>(data);
            if (!std::isfinite(d[0]) || !std::isfinite(d[1]) || !std::isfinite(d[2]))
                return 0;
            v = {d[0], d[1], d[2]};
            return 1;
        };
        // Reads data only when called, inside the cases whose tag carries an int; an earlier read
        // would interpret doubles or handles as an int.
        auto integer = [&]() { return *static_cast<const int *>(data); };
        switch (tag) {
        case TXTAG_POSI:
            return vec(l->position);
        case TXTAG_ROTA:
            return vec(l->rotation);
        case TXTAG_SIZE:
            return vec(l->size);
        case TXTAG_FALL:
            return vec(l->falloff);
        case TXTAG_OPAC:
            if (!std::isfinite(*static_cast<const double *>(data)))
                return 0;
            l->opacity = *static_cast<const double *>(data);
            return 1;
        case TXTAG_BLEND:
            if (!validBlend(integer()))
                return 0;
            l->blend = integer();
            return 1;
        case TXTAG_IMAGE: {
            if (!image)
                return 0;
            // data points to the handle and is not the handle itself. A null handle removes the
            // image, while one that finds no image is refused and the old image stays.
            LWImageID handle = *static_cast<const LWImageID *>(data);
            Image *img = w->find<Image>(handle);
            if (handle && !img)
                return 0;
            l->image = img;
            return 1;
        }
        case TXTAG_PROJ:
            // The layer type is tested first, so projection, axis, wrap and map settings exist for
            // image layers only.
            if (!image || (integer() != kProjectionPlanar && integer() != kProjectionUV))
                return 0;
            l->projection = integer();
            return 1;
        case TXTAG_AXIS:
            if (!image || integer() < 0 || integer() > 2)
                return 0;
            l->axis = integer();
            return 1;
        case TXTAG_WWRP:
        case TXTAG_HWRP:
            // Both wrap tags share the check, and the tag then picks which of the two fields is
            // assigned.
            if (!image || !validWrap(integer()))
                return 0;
            (tag == TXTAG_WWRP ? l->wrapW : l->wrapH) = integer();
            return 1;
        case TXTAG_VMAP: {
            if (!image)
                return 0;
            // One more level of indirection than a plain text: data is the address of a text
            // pointer. The name is copied, and a null pointer clears it.
            const char *name = *static_cast<const char *const *>(data);
            l->uvMap = name ? name : "";
            return 1;
        }
        case TXTAG_COLOR:
            return l->type == TLT_PROC ? vec(l->color) : 0;
        case TXTAG_INPUT:
            // The upper limit is worked out at each call, so inputs added to the context after the
            // layer was made are accepted as well.
            if (l->type != TLT_GRAD || integer() < 0 || integer() >= inputCount(*l))
                return 0;
            l->input = integer();
            return 1;
        default:
            return 0;
        }
    });
}

// The counterpart of txSetParam, with the same data layout and layer type rules for each tag; a
// tag added to one needs its case in the other. It allocates nothing, so it runs without
// guarded(). On 0, data is left unwritten.
int txGetParam(LWTLayerID id, int tag, void *data) noexcept {
    TextureLayer *l = currentRecord<TextureLayer>(id);
    if (!l || !data)
        return 0;
    const bool image = l->type == TLT_IMAGE;
    auto vec = [&](const Vec3 &v) {
        double *d = static_cast<double *>(data);
        d[0] = v[0], d[1] = v[1], d[2] = v[2];
        return 1;
    };
    auto integer = [&](int v) {
        *static_cast<int *>(data) = v;
        return 1;
    };
    switch (tag) {
    case TXTAG_POSI:
        return vec(l->position);
    case TXTAG_ROTA:
        return vec(l->rotation);
    case TXTAG_SIZE:
        return vec(l->size);
    case TXTAG_FALL:
        return vec(l->falloff);
    case TXTAG_OPAC:
        *static_cast<double *>(data) = l->opacity;
        return 1;
    case TXTAG_BLEND:
        return integer(l->blend);
    // An image layer without an image still answers 1 and writes a null handle; 0 means that the
    // layer is of another type.
    case TXTAG_IMAGE:
        if (!image)
            return 0;
        *static_cast<LWImageID *>(data) = reinterpret_cast<LWImageID>(l->image);
        return 1;
    case TXTAG_PROJ:
        return image ? integer(l->projection) : 0;
    case TXTAG_AXIS:
        return image ? integer(l->axis) : 0;
    case TXTAG_WWRP:
        return image ? integer(l->wrapW) : 0;
    case TXTAG_HWRP:
        return image ? integer(l->wrapH) : 0;
    // Gives a pointer into the layer's own string, which holds only until the map name is next
    // changed or the layer goes. An unset name reads as an empty text, not null.
    case TXTAG_VMAP:
        if (!image)
            return 0;
        *static_cast<const char **>(data) = l->uvMap.c_str();
        return 1;
    case TXTAG_COLOR:
        return l->type == TLT_PROC ? vec(l->color) : 0;
    case TXTAG_INPUT:
        return l->type == TLT_GRAD ? integer(l->input) : 0;
    default:
        return 0;
    }
}

// Null may mean an unknown layer or a layer without a group.
LWChanGroupID txLayerEnvGroup(LWTLayerID id) noexcept {
    TextureLayer *l = currentRecord<TextureLayer>(id);
    return l ? reinterpret_cast<LWChanGroupID>(l->envGroup) : nullptr;
}

LWTextureID txTexture(LWTLayerID id) noexcept {
    TextureLayer *l = currentRecord<TextureLayer>(id);
    return l ? reinterpret_cast<LWTextureID>(l->texture) : nullptr;
}

const char *txName(LWTextureID id) noexcept {
    Texture *t = currentRecord<Texture>(id);
    return t ? t->name.c_str() : nullptr;
}

// Matched by position. Several entries share a signature, such as txDestroy and txCleanup, so a
// wrong order would compile and call the wrong function.
const LWTextureFuncs table = {
    txContextCreate, txContextDestroy, txContextAddParam, txCreate,        txDestroy,
    txCopy,          txNewTime,        txCleanup,         txLoad,          txSave,
    txEvaluate,      txSetEnvGroup,    txFirstLayer,      txNextLayer,     txLayerAdd,
    txLayerType,     txSetParam,       txGetParam,        txLayerEnvGroup, txTexture,
    txName,
};

} // namespace

// The cast only fits the accessor's void pointer type; the table is a constant and must not be
// written through it.
void *textureFuncsTable() {
    return const_cast<LWTextureFuncs *>(&table);
}

} // namespace hostsim
