/*
 * Creates, links, copies and destroys the records that the host hands out as handles: groups,
 * channels, envelopes, variant parameters, textures with their layers, contexts and images. The
 * records_ map owns them by address, while textures_, images_, topGroups_ and the links between
 * records are plain pointers, so a destroy method clears the links to its record before erase
 * frees it. Control runs downwards: a parameter makes envelopes and a texture on demand, a texture
 * makes layers, and a layer makes a group of channels. textureNewTime fetches per-time data from
 * the plug-in for gradient layers, and cleanupLayer must hand it back before the layer or its
 * context goes. findRecord, erase and vparams take mutex_ themselves, so they must not be called
 * with it held.
 */
#include "hostsim/scene/param_world.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "hostsim/scene/mip_chain.h"

namespace hostsim {

namespace {

// Drops the pointer from the list without deleting what it points at, and keeps the order of the
// rest. An item that is not listed changes nothing.
template <class T> void removeFrom(std::vector<T *> &list, const T *item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// What tells the envelopes of one parameter apart: component 1 gives ".G" for a colour and ".Y"
// for another vector. A one-component parameter gets no suffix, so its envelope is named exactly
// as its channel. For the others, component must be 0 to 2, as it indexes the tables unchecked.
const char *componentSuffix(const VParam &param, int component) {
    static const char *const colour[3] = {".R", ".G", ".B"};
    static const char *const vector[3] = {".X", ".Y", ".Z"};
    if (param.dimension() == 1)
        return "";
    return param.paramType == LWVP_COLOR ? colour[component] : vector[component];
}

} // namespace

// The order is the index order of TextureLayer::channels: position at 0 to 2, size at 3 to 5,
// rotation at 6 to 8, opacity at 9. makeLayerChannels pairs the two by index, so a reordered name
// would label the wrong channel.
const char *const kLayerChannelNames[kLayerChannelCount] = {
    "Position.X", "Position.Y", "Position.Z", "Size.X",     "Size.Y",
    "Size.Z",     "Rotation.H", "Rotation.P", "Rotation.B", "Opacity"};

// A bit in state is a request, and it counts here only when there is something behind it. With
// both bits set, a texture present and no envelope in any slot, the result is LWVPSF_TEX alone.
int VParam::effectiveState() const {
    int bits = 0;
    if ((state & LWVPSF_ENV) && (envelopes[0] || envelopes[1] || envelopes[2]))
        bits |= LWVPSF_ENV;
    if ((state & LWVPSF_TEX) && texture)
        bits |= LWVPSF_TEX;
    return bits;
}

std::shared_ptr<ParamWorld> makeParamWorld() {
    return std::make_shared<ParamWorld>();
}

ParamWorld::ParamWorld() = default;

// The body runs before the members are destroyed, so the layers and contexts that textureCleanup
// reads are still alive in records_.
ParamWorld::~ParamWorld() {
    // Hand back what the plug-in's gradient inputs still hold, so that its
    // per-time data does not outlive the scene.
    for (Texture *t : textures_)
        textureCleanup(*t);
}

// Looks the address up without reading through it, so a stale or foreign pointer gives null. The
// lock ends with the call: the record returned stays valid only until something erases it.
ParamRecord *ParamWorld::findRecord(const void *handle) const {
    if (!handle)
        return nullptr;
    std::shared_lock<std::shared_mutex> lock(mutex_);
    auto it = records_.find(handle);
    // Not remembered: a stale handle is rare and may come back to life.
    return it == records_.end() ? nullptr : it->second.get();
}

// Frees the record and nothing else, so links to it must be cleared beforehand. An unknown handle
// is ignored.
void ParamWorld::erase(const void *handle) {
    // Declared outside the locked block so that the record's destructor runs after mutex_ is
    // released.
    std::unique_ptr<ParamRecord> dead;
    {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        auto it = records_.find(handle);
        if (it == records_.end())
            return;
        dead = std::move(it->second);
        records_.erase(it);
    }
}

// Picks the parameters out of the whole record map by their dynamic type, so the cost grows with
// the number of records of any kind.
std::vector<VParam *> ParamWorld::vparams() const {
    // Taken under the lock and handed back as a copy, so that callers can
    // change the parameters (and erase records) without holding it.
    std::vector<VParam *> params;
    std::shared_lock<std::shared_mutex> lock(mutex_);
    for (auto &r : records_)
        if (auto *p = dynamic_cast<VParam *>(r.second.get()))
            params.push_back(p);
    return params;
}

// ---- groups, channels, envelopes ------------------------------------------

ChannelGroup *ParamWorld::createGroup(ChannelGroup *parent, const std::string &name) {
    auto g = std::make_unique<ChannelGroup>();
    g->name = name;
    g->parent = parent;
    ChannelGroup *raw = adopt(std::move(g));
    (parent ? parent->children : topGroups_).push_back(raw);
    return raw;
}

// Takes the subgroups and channels down with the group. Envelopes that the channels showed are not
// erased here: destroyChannel just clears their link back.
void ParamWorld::destroyGroup(ChannelGroup *group) {
    if (!group)
        return;
    // Each call unlinks its group from this list, which is what ends the loop; the channel loop
    // below ends the same way through detachChannel.
    while (!group->children.empty())
        destroyGroup(group->children.back());
    while (!group->channels.empty())
        destroyChannel(group->channels.back());
    removeFrom(group->parent ? group->parent->children : topGroups_, group);
    // Textures and layers that pointed at the group forget it.
    for (Texture *t : textures_) {
        if (t->envGroup == group)
            t->envGroup = nullptr;
        for (TextureLayer *l : t->layers)
            if (l->envGroup == group)
                l->envGroup = nullptr;
    }
    erase(group);
}

Channel *ParamWorld::createChannel(ChannelGroup *group, const std::string &name) {
    auto c = std::make_unique<Channel>();
    c->name = name;
    c->group = group;
    Channel *raw = adopt(std::move(c));
    if (group)
        group->channels.push_back(raw);
    return raw;
}

// Takes the channel out of its group but keeps it alive, with its envelope and any layer slot that
// points at it. The channel must not be null.
void ParamWorld::detachChannel(Channel *channel) {
    if (channel->group)
        removeFrom(channel->group->channels, channel);
    channel->group = nullptr;
}

void ParamWorld::destroyChannel(Channel *channel) {
    detachChannel(channel);
    // The envelope outlives its channel. Its back link is cleared only if it names this channel,
    // so a link to some other channel is kept.
    if (channel->envelope && channel->envelope->channel == channel)
        channel->envelope->channel = nullptr;
    for (Texture *t : textures_)
        for (TextureLayer *l : t->layers)
            for (Channel *&c : l->channels)
                if (c == channel)
                    c = nullptr;
    erase(channel);
}

// With a group, the envelope also gets a channel of the same name and type there, linked both
// ways. Without one it stands alone, and destroyEnvelope then has no channel to deal with.
Envelope *ParamWorld::createEnvelope(ChannelGroup *group, const std::string &name, int type) {
    auto e = std::make_unique<Envelope>();
    e->name = name;
    e->type = type;
    Envelope *raw = adopt(std::move(e));
    if (group) {
        Channel *c = createChannel(group, name);
        c->type = type;
        c->envelope = raw;
        raw->channel = c;
    }
    return raw;
}

// Gives the channel's envelope, making it on first use. A new one starts without keys: the
// channel's plain value is not turned into a key.
Envelope *ParamWorld::envelopeChannel(Channel *channel) {
    if (!channel)
        return nullptr;
    if (channel->envelope)
        return channel->envelope;
    auto e = std::make_unique<Envelope>();
    e->name = channel->name;
    e->type = channel->type;
    e->channel = channel;
    Envelope *raw = adopt(std::move(e));
    channel->envelope = raw;
    return raw;
}

void ParamWorld::destroyEnvelope(Envelope *envelope) {
    if (!envelope)
        return;
    if (Channel *c = envelope->channel) {
        // Unlinked before anything else, because a layer's channel survives this call and would
        // otherwise point at a freed envelope.
        c->envelope = nullptr;
        // A channel that exists only to show this envelope goes with it;
        // a layer's fixed channels stay, as plain values.
        bool layerChannel = false;
        for (Texture *t : textures_)
            for (TextureLayer *l : t->layers)
                layerChannel = layerChannel || std::find(l->channels.begin(), l->channels.end(),
                                                         c) != l->channels.end();
        if (!layerChannel)
            destroyChannel(c);
    }
    // Parameters that hold it lose it.
    for (VParam *p : vparams())
        for (int i = 0; i < 3; ++i)
            if (p->envelopes[i] == envelope) {
                // The slot and its ownership flag are cleared together, so that a later envelope
                // put into this slot does not inherit the flag.
                p->envelopes[i] = nullptr;
                p->ownsEnvelope[i] = false;
            }
    erase(envelope);
}

// ---- variant parameters ------------------------------------------------------

VParam *ParamWorld::createVParam(int paramType, int textureType) {
    auto p = std::make_unique<VParam>();
    p->paramType = paramType;
    p->textureType = textureType;
    return adopt(std::move(p));
}

// Takes along the envelopes and the texture the parameter owns; those it merely refers to stay
// alive and are just unlinked.
void ParamWorld::destroyVParam(VParam *param) {
    if (!param)
        return;
    for (int i = 0; i < 3; ++i)
        if (param->envelopes[i] && param->ownsEnvelope[i]) {
            Envelope *e = param->envelopes[i];
            // Another slot may share it; clear them all before it goes.
            for (int j = 0; j < 3; ++j)
                if (param->envelopes[j] == e)
                    param->envelopes[j] = nullptr;
            destroyEnvelope(e);
        }
    if (Texture *t = param->texture) {
        // Both links are cut before destroyTexture, which therefore finds neither this parameter
        // holding the texture nor an owner on it.
        param->texture = nullptr;
        if (t->owner == param)
            t->owner = nullptr;
        if (t->ownedByParam)
            destroyTexture(t);
    }
    // Textures that still name it as their owner must not send it events.
    for (Texture *t : textures_)
        if (t->owner == param)
            t->owner = nullptr;
    erase(param);
}

Texture *ParamWorld::ensureTexture(VParam &param) {
    if (!param.texture) {
        // A parameter marked LWVPDT_NOTXTR still gets a texture when one is asked for, and it then
        // returns a colour.
        const int returnType =
            param.textureType == LWVPDT_NOTXTR ? LWVPDT_COLOR : param.textureType;
        Texture *t = createTexture(returnType, param.channelName, param.context, nullptr);
        t->owner = &param;
        t->ownedByParam = true;
        t->envGroup = param.group;
        param.texture = t;
    }
    // Set even when the texture already existed, since the bit may have been off while the texture
    // was kept.
    param.state |= LWVPSF_TEX;
    return param.texture;
}

// Makes the missing envelopes of all the parameter's components and returns the one asked for, or
// null if the component is out of range. For a colour and component 1, new R and B envelopes get a
// key at time 0 with their current value, while a new G envelope is returned without keys for the
// caller to fill.
Envelope *ParamWorld::ensureEnvelope(VParam &param, int component) {
    if (component < 0 || component >= param.dimension())
        return nullptr;
    // The components of a colour or vector are animated together, as one
    // channel each; the ones not asked for start flat at their value.
    for (int i = 0; i < param.dimension(); ++i)
        if (!param.envelopes[i]) {
            Envelope *e =
                createEnvelope(param.group, param.channelName + componentSuffix(param, i), 0);
            if (i != component)
                e->addKey(0.0, param.value[i]);
            param.envelopes[i] = e;
            param.ownsEnvelope[i] = true;
        }
    param.state |= LWVPSF_ENV;
    return param.envelopes[component];
}

// Fills a single slot, unlike ensureEnvelope: the other components get nothing and the state bits
// stay as they were. The range is the three slots, not the parameter's dimension.
Envelope *ParamWorld::createSlotEnvelope(VParam &param, int component) {
    if (component < 0 || component > 2)
        return nullptr;
    if (!param.envelopes[component]) {
        param.envelopes[component] =
            createEnvelope(param.group, param.channelName + componentSuffix(param, component), 0);
        param.ownsEnvelope[component] = true;
    }
    return param.envelopes[component];
}

// Copies value, envelopes, texture and state; the target keeps its own type, name, group and
// context. Keys and layers are duplicated into records of the target, so later edits on one side
// do not show on the other.
void ParamWorld::copyVParam(VParam &to, const VParam &from) {
    if (&to == &from)
        return;
    to.value = from.value;
    for (int i = 0; i < 3; ++i) {
        if (to.envelopes[i] && to.ownsEnvelope[i]) {
            Envelope *old = to.envelopes[i];
            // Emptied before the old envelope goes, so createSlotEnvelope below sees a free slot
            // and makes a new one.
            to.envelopes[i] = nullptr;
            destroyEnvelope(old);
        }
        to.envelopes[i] = nullptr;
        to.ownsEnvelope[i] = false;
        if (from.envelopes[i]) {
            createSlotEnvelope(to, i)->copyKeysFrom(*from.envelopes[i]);
        }
    }
    if (from.texture) {
        Texture *t = ensureTexture(to);
        copyTexture(*t, *from.texture);
    } else if (to.texture) {
        Texture *old = to.texture;
        to.texture = nullptr;
        if (old->ownedByParam && old->owner == &to)
            destroyTexture(old);
    }
    // Must come last: ensureTexture has switched LWVPSF_TEX on, and the source may hold a texture
    // with that bit off.
    to.state = from.state;
}

// ---- textures -------------------------------------------------------------------

TextureContext *ParamWorld::createContext(const LWTxtrParamFuncs &funcs) {
    auto c = std::make_unique<TextureContext>();
    c->funcs = funcs;
    return adopt(std::move(c));
}

// The context is erased at the very end because cleanupLayer still calls through its funcs.
void ParamWorld::destroyContext(TextureContext *context) {
    if (!context)
        return;
    // The plug-in takes its callbacks away with the context: give back every
    // piece of per-time data made through it, then forget it everywhere.
    for (Texture *t : textures_) {
        // Compares the context the data was made through, not the texture's present one, since the
        // two can differ.
        for (TextureLayer *l : t->layers)
            if (l->timed && l->timeContext == context)
                cleanupLayer(*l);
        if (t->context == context)
            t->context = nullptr;
    }
    for (VParam *p : vparams())
        if (p->context == context)
            p->context = nullptr;
    erase(context);
}

Texture *ParamWorld::createTexture(int returnType, const std::string &name, TextureContext *context,
                                   void *userData) {
    auto t = std::make_unique<Texture>();
    t->returnType = returnType;
    t->name = name;
    t->context = context;
    t->userData = userData;
    Texture *raw = adopt(std::move(t));
    textures_.push_back(raw);
    return raw;
}

// Layers go first, while the texture is still in textures_, because the scans in destroyGroup and
// destroyChannel reach layers through that list.
void ParamWorld::destroyTexture(Texture *texture) {
    if (!texture)
        return;
    removeAllLayers(*texture);
    removeFrom(textures_, texture);
    for (VParam *p : vparams())
        if (p->texture == texture)
            p->texture = nullptr;
    erase(texture);
}

void ParamWorld::makeLayerChannels(TextureLayer &layer) {
    // addLayer lists the layer before calling this, so the count includes it and the first layer
    // is named "Layer 1".
    const std::string name = "Layer " + std::to_string(layer.texture->layers.size());
    layer.envGroup = createGroup(layer.texture->envGroup, name);
    for (int i = 0; i < kLayerChannelCount; ++i)
        layer.channels[i] = createChannel(layer.envGroup, kLayerChannelNames[i]);
}

TextureLayer *ParamWorld::addLayer(Texture &texture, int type, bool notify) {
    auto l = std::make_unique<TextureLayer>();
    l->texture = &texture;
    l->type = type;
    TextureLayer *raw = adopt(std::move(l));
    texture.layers.push_back(raw);
    makeLayerChannels(*raw);
    // Sent once the layer is listed and has its channels, so the handler gets a complete layer. A
    // texture without an owning parameter has nobody to tell.
    if (notify && texture.owner && texture.owner->eventFunc) {
        VParam *p = texture.owner;
        p->eventFunc(reinterpret_cast<LWVParmID>(p), p->userData, LWVPEC_TLAYER_NEW,
                     reinterpret_cast<void *>(raw));
    }
    return raw;
}

// Leaves the layer in its texture's list; removeAllLayers pops it right after.
void ParamWorld::destroyLayer(TextureLayer *layer) {
    cleanupLayer(*layer);
    for (Channel *c : layer->channels)
        if (c && c->envelope) {
            Envelope *e = c->envelope;
            // Without this, destroyGroup would reach destroyChannel with a pointer to the envelope
            // freed two lines below.
            c->envelope = nullptr;
            e->channel = nullptr;
            erase(e);
        }
    // The channels themselves are still alive here and go with the group.
    layer->channels.fill(nullptr);
    if (layer->envGroup) {
        ChannelGroup *g = layer->envGroup;
        layer->envGroup = nullptr;
        destroyGroup(g);
    }
    erase(layer);
}

void ParamWorld::removeAllLayers(Texture &texture) {
    // Top first, each layer still listed while its channels and group go.
    while (!texture.layers.empty()) {
        destroyLayer(texture.layers.back());
        texture.layers.pop_back();
    }
}

void ParamWorld::setTextureEnvGroup(Texture &texture, ChannelGroup *group) {
    texture.envGroup = group;
    // The layers' own groups move under the new parent.
    for (TextureLayer *l : texture.layers) {
        ChannelGroup *g = l->envGroup;
        if (!g || g->parent == group)
            continue;
        // Unlinked from the old parent before g->parent changes, as that field tells which list
        // holds the group. A null parent means topGroups_.
        removeFrom(g->parent ? g->parent->children : topGroups_, g);
        g->parent = group;
        (group ? group->children : topGroups_).push_back(g);
    }
}

// Copies settings, channel values and envelope keys. The per-time data stays with the source: two
// layers holding it would hand it back to the plug-in twice.
void ParamWorld::copyLayer(TextureLayer &to, const TextureLayer &from) {
    to.type = from.type;
    to.opacity = from.opacity;
    to.blend = from.blend;
    to.color = from.color;
    to.image = from.image;
    to.projection = from.projection;
    to.axis = from.axis;
    to.position = from.position;
    to.size = from.size;
    to.rotation = from.rotation;
    to.falloff = from.falloff;
    to.wrapW = from.wrapW;
    to.wrapH = from.wrapH;
    to.uvMap = from.uvMap;
    to.tangentSpace = from.tangentSpace;
    to.green = from.green;
    to.input = from.input;
    to.keys = from.keys;
    to.item = from.item;
    for (int i = 0; i < kLayerChannelCount; ++i) {
        Channel *src = from.channels[i];
        Channel *dst = to.channels[i];
        if (!src || !dst)
            continue;
        dst->value = src->value;
        // The target channel gets an envelope of its own, so the two layers can be edited and
        // destroyed separately.
        if (src->envelope)
            envelopeChannel(dst)->copyKeysFrom(*src->envelope);
    }
}

void ParamWorld::copyTexture(Texture &to, const Texture &from) {
    // Copying onto itself would otherwise empty the source in the next step.
    if (&to == &from)
        return;
    removeAllLayers(to);
    to.returnType = from.returnType;
    for (const TextureLayer *src : from.layers) {
        // Added without an event, so the owner's handler is not called for copied layers. The new
        // layer already has its channels, which copyLayer needs as it skips missing ones.
        TextureLayer *dst = addLayer(to, src->type, false);
        copyLayer(*dst, *src);
    }
}

// Hands the plug-in's data back once: later calls find timed false and do nothing.
void ParamWorld::cleanupLayer(TextureLayer &layer) {
    if (!layer.timed)
        return;
    TextureContext *context = layer.timeContext;
    gParamData data = layer.timeData;
    const int nb = layer.timeParamNb;
    // The fields are reset before the callback, so a call that comes back to this layer from
    // inside it finds nothing left to clean.
    layer.timed = false;
    layer.timeData = nullptr;
    layer.timeContext = nullptr;
    if (context && context->funcs.paramCleanup)
        context->funcs.paramCleanup(&layer.timeDesc, nb, data);
}

// Call it for each new time or frame: it returns the previous data, then asks again for gradient
// layers that use one of the plug-in's inputs. Other layers are left without per-time data.
void ParamWorld::textureNewTime(Texture &texture, double time, int frame, Scene *scene) {
    texture.time = time;
    texture.frame = frame;
    for (TextureLayer *l : texture.layers) {
        cleanupLayer(*l);
        if (l->type != TLT_GRAD || !texture.context)
            continue;
        // Plug-in inputs are numbered from 1 after the host's own: an input equal to
        // kHostGradientInputCount gives 1, and one two higher gives 3, which reads inputs[2]. The
        // host's own inputs give 0 or less and are skipped.
        const int nb = l->input - kHostGradientInputCount + 1;
        TextureContext *c = texture.context;
        if (nb < 1 || nb > static_cast<int>(c->inputs.size()) || !c->funcs.paramTime)
            continue;
        // The host's own copy of the description, with the user's pick.
        l->timeDesc = c->inputs[nb - 1]->desc;
        l->timeDesc.itemID = l->item;
        // Changed only after cleanupLayer has run, because the old description's itemName points
        // into this string.
        l->timeItemName.clear();
        if (scene && l->item)
            if (Item *it = scene->findItem(l->item))
                l->timeItemName = it->name;
        // Taken after the string has its final text, since assigning to it can move its buffer. No
        // item gives null; an item that was not found gives an empty name.
        l->timeDesc.itemName = l->item ? l->timeItemName.c_str() : nullptr;
        l->timeContext = c;
        l->timeParamNb = nb;
        l->timeData = c->funcs.paramTime(texture.userData, &l->timeDesc, nb, time, frame);
        l->timed = true;
    }
}

void ParamWorld::textureCleanup(Texture &texture) {
    for (TextureLayer *l : texture.layers)
        cleanupLayer(*l);
}

// Asks the owning parameter's handler for bounds and fits the layer's position and size to them.
// On false the layer is unchanged.
bool ParamWorld::autoSizeLayer(TextureLayer &layer) {
    Texture *t = layer.texture;
    VParam *p = t ? t->owner : nullptr;
    if (!p || !p->eventFunc)
        return false;
    // Pairs of low and high for x, y and z. A handler that writes nothing leaves this unit box,
    // giving position 0 and size 1.
    double box[6] = {-0.5, 0.5, -0.5, 0.5, -0.5, 0.5};
    p->eventFunc(reinterpret_cast<LWVParmID>(p), p->userData, LWVPEC_SIZE, box);
    // The three axes are checked before any is stored, so a bad one cannot leave the layer half
    // changed. Equal bounds pass and give size 0.
    for (int a = 0; a < 3; ++a) {
        const double lo = box[2 * a], hi = box[2 * a + 1];
        if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi)
            return false;
    }
    for (int a = 0; a < 3; ++a) {
        // Bounds of -1 and 3 give position 1 and size 4.
        layer.position[a] = 0.5 * (box[2 * a] + box[2 * a + 1]);
        layer.size[a] = box[2 * a + 1] - box[2 * a];
    }
    return true;
}

// ---- images ------------------------------------------------------------------

Image *ParamWorld::addImage(const std::string &name, const std::string &filename) {
    auto i = std::make_unique<Image>();
    i->name = name;
    i->filename = imageFilePath(filename);
    Image *raw = adopt(std::move(i));
    images_.push_back(raw);
    return raw;
}

// Compares in the form addImage stores, so different spellings of one path match. An empty name
// finds nothing, even though images without a file have an empty filename too.
Image *ParamWorld::imageByFilename(const std::string &filename) const {
    const std::string path = imageFilePath(filename);
    for (Image *i : images_)
        if (!path.empty() && i->filename == path)
            return i;
    return nullptr;
}

// Moves the samples and mip levels out of read, which is left without them.
Image *ParamWorld::addReadImage(Image &read, const std::string &filename) {
    // Counted before the moves below, as both sizes are worked out from the sample vectors. A 4 x
    // 4 image with four 8-bit channels adds 64 bytes, and its 2 x 2 and 1 x 1 levels add 16 and 4
    // more.
    imageBytes_ += read.sampleBytes() + (read.mipChain ? mipChainBytes(read) : 0);
    Image *img = addImage(read.name, filename);
    img->width = read.width;
    img->height = read.height;
    img->color = read.color;
    img->channels = read.channels;
    img->rgbaChannel = read.rgbaChannel;
    img->pixels = std::move(read.pixels);
    img->pixels8 = std::move(read.pixels8);
    img->pixels16 = std::move(read.pixels16);
    img->mipChain = std::move(read.mipChain);
    return img;
}

LWSurfaceID *ParamWorld::surfaceList(const std::string &key, std::vector<LWSurfaceID> surfaces) {
    if (surfaces.empty())
        return nullptr;
    // The null entry marks the end for callers, who get no count.
    surfaces.push_back(nullptr);
    std::lock_guard<std::mutex> lock(listMutex_);
    std::vector<LWSurfaceID> &kept = surfaceLists_[key];
    // Keep the old storage when nothing changed: a caller may still hold it.
    if (kept != surfaces)
        kept = std::move(surfaces);
    // Stays valid until the same key is given a different list, which replaces the storage.
    return kept.data();
}

} // namespace hostsim
