#include "paramlib/image_refs.h"

#include "paramlib/block_ids.h"
#include "paramlib/host_services.h"

namespace ondle {

namespace {

// Every block of this file is searched for with this one list. The two IENV
// entries share their code; text files tell the outer block from the inner
// ones by the token.
const LWBlockIdent kImageIdents[] = {
    {IREF, "ImageRef"},  {IVAL, "ImageRefValue"},     {IDAT, "ImageRefData"},
    kImageEnvelopeIdent, {IENV, "ImageEnvelopeData"}, {0, nullptr},
};
const LWBlockIdent &kIrefIdent = kImageIdents[0];
const LWBlockIdent &kIvalIdent = kImageIdents[1];
const LWBlockIdent &kIdatIdent = kImageIdents[2];
const LWBlockIdent &kIenvOuterIdent = kImageIdents[3];
const LWBlockIdent &kIenvInnerIdent = kImageIdents[4];

constexpr int kNameLimit = 512;

LWID findImageBlock(const LWLoadState *load) {
    return load->findBlk(load->readData, kImageIdents);
}

// The layer's image through tag 9, or null when the layer shows none.
LWImageID layerImage(const LWTextureFuncs *tf, LWTLayerID layer) {
    LWImageID image = nullptr;
    if (!tf->getParam(layer, TXTAG_IMAGE, &image))
        return nullptr;
    return image;
}

// Walks the layers of a texture; without the texture service or a texture
// there are none.
template <class F> void forEachLayer(LWTextureID texture, F &&visit) {
    const LWTextureFuncs *tf = get(hostServices.textureFuncs);
    if (!tf || !texture)
        return;
    for (LWTLayerID layer = tf->firstLayer(texture); layer; layer = tf->nextLayer(texture, layer))
        if (!visit(tf, layer))
            return;
}

// Every envelope of the texture's layer channels, in layer order and, within
// a layer, in the channel service's order. Without the services that list
// and store envelopes there are none to keep.
template <class F> void forEachLayerEnvelope(LWTextureID texture, F &&visit) {
    const LWChannelInfo *ci = get(hostServices.channelInfo);
    if (!ci || !get(hostServices.envelopeFuncs))
        return;
    forEachLayer(texture, [&](const LWTextureFuncs *tf, LWTLayerID layer) {
        LWChanGroupID group = tf->layerEnvGroup(layer);
        if (!group)
            return true;
        for (LWChannelID ch = ci->nextChannel(group, nullptr); ch; ch = ci->nextChannel(group, ch))
            if (LWEnvelopeID env = ci->channelEnvelope(ch))
                visit(env);
        return true;
    });
}

bool equalIgnoringCase(const char *a, const char *b) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

} // namespace

void writeImageRefValue(const LWSaveState *save, int value) {
    save->beginBlk(save->writeData, &kIvalIdent, 0);
    save->writeI4(save->writeData, &value, 1);
    save->endBlk(save->writeData);
}

int readImageRefValue(const LWLoadState *load) {
    int value = 0;
    if (findImageBlock(load) == IVAL)
        load->readI4(load->readData, &value, 1); // a failed read leaves 0
    load->endBlk(load->readData);
    return value;
}

LWImageID findImageByName(const char *name) {
    acquireHostServices();
    const LWImageList *il = get(hostServices.imageList);
    if (!il || !name)
        return nullptr;
    for (LWImageID image = il->first(); image; image = il->next(image)) {
        const char *imageName = il->name(image);
        if (imageName && equalIgnoringCase(imageName, name))
            return image;
    }
    return nullptr;
}

void saveImageData(const LWSaveState *save, LWImageID image) {
    acquireHostServices();
    const LWImageList *il = get(hostServices.imageList);
    save->beginBlk(save->writeData, &kIdatIdent, 0);
    save->writeI4(save->writeData, &kBlockVersion, 1);
    const short flag = image ? 1 : 0;
    const char *name = image && il ? il->name(image) : nullptr;
    save->writeI2(save->writeData, &flag, 1);
    save->writeStr(save->writeData, name ? name : "");
    if (image && il)
        il->sceneSave(save, image);
    save->endBlk(save->writeData);
}

LWImageID loadImageData(const LWLoadState *load) {
    acquireHostServices();
    const LWImageList *il = get(hostServices.imageList);
    LWImageID result = nullptr;
    int version = 0;
    if (findImageBlock(load) == IDAT && load->readI4(load->readData, &version, 1) == 1 &&
        version == kBlockVersion) {
        short flag = 0;
        char name[kNameLimit] = "";
        load->readI2(load->readData, &flag, 1);
        load->readStr(load->readData, name, kNameLimit);
        name[kNameLimit - 1] = '\0'; // whatever the host's reader did at the limit
        if (flag != 0 && il) {
            // An image of that name already in the scene wins; the saved
            // record is then left unread.
            result = findImageByName(name);
            if (!result)
                result = il->sceneLoad(load);
        }
    }
    load->endBlk(load->readData);
    return result;
}

void saveImageRefs(LWTextureID texture, const LWSaveState *save) {
    acquireHostServices();
    save->beginBlk(save->writeData, &kIrefIdent, 0);
    int count = 0;
    forEachLayer(texture, [&](const LWTextureFuncs *tf, LWTLayerID layer) {
        count += layerImage(tf, layer) != nullptr;
        return true;
    });
    writeImageRefValue(save, count);
    if (count != 0) {
        int position = 0;
        forEachLayer(texture, [&](const LWTextureFuncs *tf, LWTLayerID layer) {
            if (LWImageID image = layerImage(tf, layer)) {
                writeImageRefValue(save, position);
                saveImageData(save, image);
            }
            ++position; // layers without an image count too
            return true;
        });
    }
    save->endBlk(save->writeData);
}

void loadImageRefs(LWTextureID texture, const LWLoadState *load) {
    acquireHostServices();
    if (findImageBlock(load) == IREF) {
        const int count = readImageRefValue(load);
        if (count != 0) {
            int wanted = readImageRefValue(load);
            int loaded = 0;
            int position = 0;
            // Positions were written in ascending order, so one forward pass
            // over the layers meets them all; those beyond the last layer are
            // skipped with the block.
            forEachLayer(texture, [&](const LWTextureFuncs *tf, LWTLayerID layer) {
                if (wanted == position) {
                    LWImageID image = loadImageData(load);
                    tf->setParam(layer, TXTAG_IMAGE, &image); // null clears the layer's image
                    if (++loaded == count)
                        return false;
                    wanted = readImageRefValue(load);
                }
                ++position;
                return true;
            });
        }
    }
    load->endBlk(load->readData);
}

void saveImageEnvelopes(LWTextureID texture, const LWSaveState *save) {
    acquireHostServices();
    const LWEnvelopeFuncs *ef = get(hostServices.envelopeFuncs);
    save->beginBlk(save->writeData, &kIenvOuterIdent, 0);
    int count = 0;
    forEachLayerEnvelope(texture, [&](LWEnvelopeID) { ++count; });
    writeImageRefValue(save, count);
    forEachLayerEnvelope(texture, [&](LWEnvelopeID env) {
        save->beginBlk(save->writeData, &kIenvInnerIdent, 0);
        ef->save(env, save);
        save->endBlk(save->writeData);
    });
    save->endBlk(save->writeData);
}

void loadEnteredImageEnvelopes(LWTextureID texture, const LWLoadState *load) {
    acquireHostServices();
    const LWEnvelopeFuncs *ef = get(hostServices.envelopeFuncs);
    // The stored count is informative only: the texture that the host
    // rebuilt decides which envelopes there are.
    readImageRefValue(load);
    forEachLayerEnvelope(texture, [&](LWEnvelopeID env) {
        if (findImageBlock(load) == IENV)
            ef->load(env, load);
        load->endBlk(load->readData);
    });
}

void loadImageEnvelopes(LWTextureID texture, const LWLoadState *load) {
    acquireHostServices();
    if (findImageBlock(load) == IENV)
        loadEnteredImageEnvelopes(texture, load);
    load->endBlk(load->readData);
}

} // namespace ondle
