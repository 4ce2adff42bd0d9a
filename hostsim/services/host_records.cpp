/*
 * Saves and loads the host's variant parameters, envelopes, textures and images as nested blocks,
 * through the callbacks of a save or load state. Values carry no labels, so a load must read in
 * exactly the order in which its save wrote. Loading first parses the whole record into plain data
 * and changes existing records only once that has succeeded, so a damaged record leaves them as
 * they were. Items are stored by name, and a parameter's record tells which slots had envelopes
 * but not their keys.
 */
#include "hostsim/services/host_records.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hostsim/io/block_io.h"
#include "hostsim/io/image_file.h"
#include "hostsim/scene/param_world.h"
#include "hostsim/services/current_scene.h"

namespace hostsim {

namespace {

const LWBlockIdent kVParamBlock[] = {{LWID_('H', 'V', 'P', 'R'), "HostVParam"}, {0, nullptr}};
const LWBlockIdent kEnvelopeBlock[] = {{LWID_('H', 'E', 'N', 'V'), "HostEnvelope"}, {0, nullptr}};
const LWBlockIdent kTextureBlock[] = {{LWID_('H', 'T', 'E', 'X'), "HostTexture"}, {0, nullptr}};
const LWBlockIdent kLayerBlock[] = {{LWID_('H', 'T', 'L', 'Y'), "HostTextureLayer"}, {0, nullptr}};
const LWBlockIdent kImageBlock[] = {{LWID_('H', 'I', 'M', 'G'), "HostImage"}, {0, nullptr}};
// Inside a layer's block, last, only for a layer that reads a tangent-space
// map: older readers pass over it.
const LWBlockIdent kLayerSpaceBlock[] = {{LWID_('H', 'T', 'S', 'P'), "HostLayerTangentSpace"},
                                         {0, nullptr}};

// Written first in parameter, envelope, texture and image records; a layer block has none of its
// own and relies on its texture's.
constexpr int kRecordVersion = 1;
// Longest text read back, not counting the terminating zero.
constexpr int kMaxString = 512;

// Skips a call when the save state lacks the callback for it. The state is held by reference, so
// it must outlive the writer.
class Writer {
public:
    explicit Writer(const LWSaveState &s) : s_(s) {}
    void begin(const LWBlockIdent *ident) {
        if (s_.beginBlk)
            s_.beginBlk(s_.writeData, ident, 0);
    }
    void end() {
        if (s_.endBlk)
            s_.endBlk(s_.writeData);
    }
    void i4(int v) {
        if (s_.writeI4)
            s_.writeI4(s_.writeData, &v, 1);
    }
    void str(const std::string &v) {
        if (s_.writeStr)
            s_.writeStr(s_.writeData, v.c_str());
    }
    void dbl(double v) {
        char buf[40];
        // Seventeen significant digits bring back the same double: 0.1 is written as
        // 0.10000000000000001. The longest such text has 24 characters, which fits the buffer.
        std::snprintf(buf, sizeof buf, "%.17g", v);
        str(buf);
    }

private:
    const LWSaveState &s_;
};

// Keeps one lasting error flag: after the first bad value ok() stays false and further value reads
// return defaults without touching the input, so callers can check once after many reads. Blocks
// must still be closed after a failure.
class Reader {
public:
    explicit Reader(const LWLoadState &l) : l_(l) {}
    // Every find is paired with one end, found or not.
    bool find(const LWBlockIdent *list) {
        return l_.findBlk && l_.findBlk(l_.readData, list) == list[0].id;
    }
    void end() {
        if (l_.endBlk)
            l_.endBlk(l_.readData);
    }
    bool ok() const { return ok_; }
    void fail() { ok_ = false; }
    int i4() {
        int v = 0;
        if (ok_ && (!l_.readI4 || l_.readI4(l_.readData, &v, 1) != 1))
            malformed();
        return ok_ ? v : 0;
    }
    // An integer that must lie in [lo, hi].
    int i4In(int lo, int hi) {
        const int v = i4();
        if (ok_ && (v < lo || v > hi))
            malformed();
        // A failed read gives lo, never the bad value: i4In(0, 7) on a stored 9 fails the record
        // and returns 0. A count that fails therefore starts no loop.
        return ok_ ? v : lo;
    }
    std::string str() {
        // One byte more than readStr is told of, so that text of the full length still has room
        // for its terminating zero.
        char buf[kMaxString + 1] = {0};
        if (ok_ && (!l_.readStr || l_.readStr(l_.readData, buf, kMaxString) < 0))
            malformed();
        buf[kMaxString] = '\0';
        return ok_ ? std::string(buf) : std::string();
    }
    double dbl() {
        const std::string s = str();
        if (!ok_)
            return 0.0;
        char *end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        // The whole text must be one finite number: "1.5x" stops at the x and "1e999" overflows to
        // infinity, and both are refused. Empty text needs its own test, because strtod then
        // leaves end at the terminating zero as if all had been read.
        if (s.empty() || !end || *end != '\0' || !std::isfinite(v)) {
            malformed();
            return 0.0;
        }
        return v;
    }
    Vec3 vec3() {
        Vec3 v{};
        for (double &c : v)
            c = dbl();
        return v;
    }

private:
    // The record is dropped whole from here: the block reader, when it is
    // the host's own, is told, so that the user hears of it.
    void malformed() {
        // Value reads test ok_ before they get here, so one reader reports at most one bad value.
        ok_ = false;
        if (BlockReader *reader = BlockReader::of(l_))
            reader->noteMalformedValue();
    }

    const LWLoadState &l_;
    bool ok_ = true;
};

// ---- textures

struct LayerData {
    int type = TLT_PROC, blend = 0, projection = 0, axis = 2, wrapW = 1, wrapH = 1, input = 0;
    double opacity = 1.0;
    Vec3 color{}, position{}, size{}, rotation{}, falloff{};
    // The item stays a name until applyTexture looks it up in the current scene.
    std::string uvMap, itemName;
    bool tangentSpace = false;
    int greenDown = 0;
    std::vector<GradientKey> keys;
    std::vector<std::string> envelopedChannels;
};

struct TextureData {
    int returnType = LWVPDT_COLOR;
    std::vector<LayerData> layers;
};

std::string itemName(LWItemID id) {
    Scene *scene = currentScene();
    Item *item = scene && id ? scene->findItem(id) : nullptr;
    return item ? item->name : std::string();
}

// Takes the first match, searching each object and then its bones before the lights and the
// cameras. An object and a light of the same name thus give the object. The item must already be
// in the scene, or the result is null.
LWItemID itemByName(const std::string &name) {
    Scene *scene = currentScene();
    if (!scene || name.empty())
        return nullptr;
    for (auto &o : scene->objects) {
        if (o->name == name)
            return o->id();
        for (auto &b : o->bones)
            if (b->name == name)
                return b->id();
    }
    for (auto &l : scene->lights)
        if (l->name == name)
            return l->id();
    for (auto &c : scene->cameras)
        if (c->name == name)
            return c->id();
    return nullptr;
}

// The order of these writes is the format: readLayer must change in step with any change here.
void writeLayer(Writer &w, const TextureLayer &l) {
    w.begin(kLayerBlock);
    w.i4(l.type);
    w.i4(l.blend);
    w.i4(l.projection);
    w.i4(l.axis);
    w.i4(l.wrapW);
    w.i4(l.wrapH);
    w.i4(l.input);
    w.dbl(l.opacity);
    for (const Vec3 *v : {&l.color, &l.position, &l.size, &l.rotation, &l.falloff})
        for (double c : *v)
            w.dbl(c);
    w.str(l.uvMap);
    w.str(itemName(l.item));
    w.i4(static_cast<int>(l.keys.size()));
    for (const GradientKey &k : l.keys) {
        w.dbl(k.value);
        for (double c : k.rgba)
            w.dbl(c);
    }
    // Collected before writing because the count has to come ahead of the names.
    std::vector<std::string> enveloped;
    for (const Channel *c : l.channels)
        if (c && c->envelope)
            enveloped.push_back(c->name);
    w.i4(static_cast<int>(enveloped.size()));
    for (const std::string &n : enveloped)
        w.str(n);
    if (l.tangentSpace) {
        w.begin(kLayerSpaceBlock);
        w.i4(l.green == GreenAxis::Down ? 1 : 0);
        w.end();
    }
    w.end();
}

bool readLayer(Reader &r, LayerData &d) {
    if (!r.find(kLayerBlock)) {
        r.end();
        return false;
    }
    d.type = r.i4In(TLT_IMAGE, TLT_GRAD);
    d.blend = r.i4In(0, 7);
    d.projection = r.i4In(0, 5);
    d.axis = r.i4In(0, 2);
    d.wrapW = r.i4In(0, 3);
    d.wrapH = r.i4In(0, 3);
    d.input = r.i4In(0, kHostGradientInputCount + 4096);
    d.opacity = r.dbl();
    d.color = r.vec3();
    d.position = r.vec3();
    d.size = r.vec3();
    d.rotation = r.vec3();
    d.falloff = r.vec3();
    d.uvMap = r.str();
    d.itemName = r.str();
    const int keys = r.i4In(0, kMaxRecordKeys);
    // Testing ok() each time stops a damaged record at its first bad key instead of running
    // through the whole stored count.
    for (int i = 0; i < keys && r.ok(); ++i) {
        GradientKey k;
        k.value = r.dbl();
        for (double &c : k.rgba)
            c = r.dbl();
        d.keys.push_back(k);
    }
    const int channels = r.i4In(0, kMaxRecordChannels);
    for (int i = 0; i < channels && r.ok(); ++i)
        d.envelopedChannels.push_back(r.str());
    if (r.ok()) {
        // A layer without this block is valid and leaves tangentSpace false. The find is closed by
        // its own end either way, before the layer's block is closed.
        d.tangentSpace = r.find(kLayerSpaceBlock);
        if (d.tangentSpace)
            d.greenDown = r.i4In(0, 1);
        r.end();
    }
    const bool ok = r.ok();
    r.end();
    return ok;
}

bool readTexture(Reader &r, TextureData &d) {
    if (!r.find(kTextureBlock)) {
        r.end();
        return false;
    }
    // Another version fails the record without setting the reader's error flag, so ok has to be
    // kept beside r.ok().
    bool ok = r.i4() == kRecordVersion;
    if (ok) {
        d.returnType = r.i4In(LWVPDT_NOTXTR, LWVPDT_DISPLACEMENT);
        const int n = r.i4In(0, kMaxRecordLayers);
        // Catches a bad return type or layer count before the first layer is read.
        ok = r.ok();
        for (int i = 0; i < n && ok; ++i) {
            LayerData layer;
            ok = readLayer(r, layer);
            d.layers.push_back(std::move(layer));
        }
    }
    // Both flags count: a missing layer block only clears ok, while a malformed value clears the
    // reader's flag.
    ok = ok && r.ok();
    r.end();
    return ok;
}

// Replaces all layers of the texture with those of d, so it must only be given data that was read
// completely.
void applyTexture(ParamWorld &world, Texture &texture, const TextureData &d) {
    world.removeAllLayers(texture);
    for (const LayerData &s : d.layers) {
        TextureLayer *l = world.addLayer(texture, s.type, false);
        l->blend = s.blend;
        l->projection = s.projection;
        l->axis = s.axis;
        l->wrapW = s.wrapW;
        l->wrapH = s.wrapH;
        l->input = s.input;
        l->opacity = s.opacity;
        l->color = s.color;
        l->position = s.position;
        l->size = s.size;
        l->rotation = s.rotation;
        l->falloff = s.falloff;
        l->uvMap = s.uvMap;
        l->tangentSpace = s.tangentSpace;
        l->green = s.greenDown ? GreenAxis::Down : GreenAxis::Up;
        // The scene's flag is only ever raised here; loading a texture without such layers does
        // not lower it.
        if (Scene *scene = currentScene(); scene && s.tangentSpace)
            scene->tangentSpaceLayers = true;
        l->item = itemByName(s.itemName);
        l->keys = s.keys;
        // Empty envelopes on the channels that had one: the plug-in's own
        // blocks fill them, matched by position.
        for (const std::string &name : s.envelopedChannels)
            for (Channel *c : l->channels)
                if (c && c->name == name)
                    world.envelopeChannel(c);
    }
}

} // namespace

// ---- variant parameters -----------------------------------------------------

void saveVParamRecord(const VParam &param, const LWSaveState &save) {
    Writer w(save);
    w.begin(kVParamBlock);
    w.i4(kRecordVersion);
    w.i4(param.paramType);
    w.i4(param.textureType);
    for (double v : param.value)
        w.dbl(v);
    w.i4(param.effectiveState());
    // Bit i stands for slot i: envelopes in slots 0 and 2 give 1 + 4 = 5.
    int mask = 0;
    for (int i = 0; i < 3; ++i)
        if (param.envelopes[i])
            mask |= 1 << i;
    w.i4(mask);
    w.i4(param.texture ? 1 : 0);
    // Written before the parameter's block ends, so the texture's block lies inside it, where
    // loadVParamRecord looks for it.
    if (param.texture)
        saveTextureRecord(*param.texture, save);
    w.end();
}

// Reads everything into locals, closes the block, and only then touches param. On false, the
// parameter keeps its value, envelopes, texture and state.
bool loadVParamRecord(ParamWorld &world, VParam &param, const LWLoadState &load) {
    Reader r(load);
    if (!r.find(kVParamBlock)) {
        r.end();
        return false;
    }
    bool ok = r.i4() == kRecordVersion;
    std::array<double, 3> value{};
    int state = 0, mask = 0, hasTexture = 0;
    TextureData texture;
    if (ok) {
        r.i4(); // the types are the creator's; a record does not change them
        r.i4();
        for (double &v : value)
            v = r.dbl();
        state = r.i4In(0, LWVPSF_ENV | LWVPSF_TEX);
        mask = r.i4In(0, 7);
        hasTexture = r.i4In(0, 1);
        // The texture block is looked for only when the record says there is one and all values
        // before it were good.
        ok = r.ok() && (!hasTexture || readTexture(r, texture));
    }
    r.end();
    if (!ok)
        return false;
    param.value = value;
    // Brings the slots in line with the mask: with 5, slots 0 and 2 get envelopes and slot 1 loses
    // the one it had.
    for (int i = 0; i < 3; ++i) {
        if (mask & (1 << i)) {
            world.createSlotEnvelope(param, i);
        } else if (Envelope *e = param.envelopes[i]) {
            // Ownership is noted before the slot is cleared, and the slot is cleared before the
            // envelope is destroyed, so param never points at a dead one. An envelope it does not
            // own is only detached.
            const bool owned = param.ownsEnvelope[i];
            param.envelopes[i] = nullptr;
            param.ownsEnvelope[i] = false;
            if (owned)
                world.destroyEnvelope(e);
        }
    }
    if (hasTexture) {
        Texture *t = world.ensureTexture(param);
        applyTexture(world, *t, texture);
    } else if (Texture *t = param.texture) {
        param.texture = nullptr;
        // A texture that belongs elsewhere is just let go; only one owned by this very parameter
        // is destroyed.
        if (t->ownedByParam && t->owner == &param)
            world.destroyTexture(t);
    }
    // Set last, so that the recorded bits stand whatever the calls above did to the state.
    param.state = state;
    return true;
}

// ---- envelopes ------------------------------------------------------------------

void saveEnvelopeRecord(const Envelope &envelope, const LWSaveState &save) {
    Writer w(save);
    w.begin(kEnvelopeBlock);
    w.i4(kRecordVersion);
    w.i4(envelope.type);
    w.i4(static_cast<int>(envelope.keys.size()));
    for (const auto &k : envelope.keys) {
        w.dbl(k->time);
        w.dbl(k->value);
    }
    w.end();
}

// The keys are gathered in a local list first, so a bad record leaves the envelope's type and keys
// unchanged.
bool loadEnvelopeRecord(Envelope &envelope, const LWLoadState &load) {
    Reader r(load);
    if (!r.find(kEnvelopeBlock)) {
        r.end();
        return false;
    }
    bool ok = r.i4() == kRecordVersion;
    int type = 0;
    std::vector<EnvelopeKey> keys;
    if (ok) {
        type = r.i4();
        const int n = r.i4In(0, kMaxRecordKeys);
        for (int i = 0; i < n && r.ok(); ++i) {
            EnvelopeKey k;
            k.time = r.dbl();
            k.value = r.dbl();
            keys.push_back(k);
        }
        ok = r.ok();
    }
    r.end();
    if (!ok)
        return false;
    envelope.type = type;
    // The old keys go here, so key ids handed out before the load no longer belong to this
    // envelope.
    envelope.keys.clear();
    for (const EnvelopeKey &k : keys)
        envelope.addKey(k.time, k.value);
    return true;
}

// ---- textures -------------------------------------------------------------------

void saveTextureRecord(const Texture &texture, const LWSaveState &save) {
    Writer w(save);
    w.begin(kTextureBlock);
    w.i4(kRecordVersion);
    w.i4(texture.returnType);
    w.i4(static_cast<int>(texture.layers.size()));
    for (const TextureLayer *l : texture.layers)
        writeLayer(w, *l);
    w.end();
}

// A false return leaves the texture's layers untouched; readTexture has closed its block by then
// in either case.
bool loadTextureRecord(ParamWorld &world, Texture &texture, const LWLoadState &load) {
    Reader r(load);
    TextureData d;
    if (!readTexture(r, d))
        return false;
    applyTexture(world, texture, d);
    return true;
}

// ---- images ---------------------------------------------------------------------

const LWBlockIdent &imageRecordBlock() {
    return kImageBlock[0];
}

// Only the name and the path are stored, not the pixels, so loading depends on the file still
// being there.
void saveImageRecord(const Image &image, const LWSaveState &save) {
    Writer w(save);
    w.begin(kImageBlock);
    w.i4(kRecordVersion);
    w.str(image.name);
    w.str(image.filename);
    w.end();
}

Image *loadImageRecord(ParamWorld &world, const LWLoadState &load) {
    Reader r(load);
    if (!r.find(kImageBlock)) {
        r.end();
        return nullptr;
    }
    bool ok = r.i4() == kRecordVersion;
    std::string name, filename;
    if (ok) {
        name = r.str();
        filename = r.str();
        ok = r.ok();
    }
    r.end();
    // A record with neither name nor path identifies no image; either one alone is enough to go
    // on.
    if (!ok || (name.empty() && filename.empty()))
        return nullptr;
    // Saved records hold absolute names; an older relative one is taken
    // from the scene's folder, not from wherever the command runs.
    filename = imageFilePath(filename, world.sceneFolder());
    if (!filename.empty())
        if (Image *img = loadImage(world, filename)) {
            // The recorded name replaces the one the image got on loading, so a renamed image
            // keeps its name.
            if (!name.empty())
                img->name = name;
            return img;
        }
    // Reached without a path or when the file could not be loaded: the image is still added with
    // its name and path, so saving it again keeps both. Without a recorded name, one is made from
    // the path.
    return world.addImage(name.empty() ? imageNameForFile(filename) : name, filename);
}

} // namespace hostsim
