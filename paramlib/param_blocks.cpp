#include "paramlib/param_blocks.h"

#include "paramlib/block_ids.h"
#include "paramlib/host_services.h"
#include "paramlib/image_refs.h"

namespace ondle {

namespace {

const LWBlockIdent kVprmIdent = {VPRM, "Vparam"};
const LWBlockIdent kVenvIdent = {VENV, "VparamEnv"};
const LWBlockIdent kParamList[] = {kVprmIdent, kVenvIdent, {0, nullptr}};
const LWBlockIdent kPtexIdent = {PTEX, "Texture"};
const LWBlockIdent kTextureList[] = {kPtexIdent, {0, nullptr}};

bool readVersion(const LWLoadState *load) {
    int version = 0;
    return load->readI4(load->readData, &version, 1) == 1 && version == kBlockVersion;
}

void saveEnvelope(const LWEnvelopeFuncs *ef, LWEnvelopeID env, const LWSaveState *save) {
    save->beginBlk(save->writeData, &kVenvIdent, 0);
    ef->save(env, save);
    save->endBlk(save->writeData);
}

// The envelope searches also name the image-envelope block that follows the
// envelopes of a textured parameter: findBlk enters whatever block comes
// next, so when the host's load gives more envelope slots than were saved,
// the search for the first missing one enters that block.
const LWBlockIdent kEnvelopeList[] = {kVprmIdent, kVenvIdent, kImageEnvelopeIdent, {0, nullptr}};

// Slot 0 alone, or slots 1 and 2 together: the envelopes of a one-component
// parameter, or the other two of a colour.
template <class F> void forEachSavedSlot(LWEnvelopeID (&slots)[3], F &&visit) {
    if (slots[0])
        visit(slots[0]);
    if (slots[1] && slots[2]) {
        visit(slots[1]);
        visit(slots[2]);
    }
}

// Loads the saved envelopes into the slots in order. It stops at the first
// block that is not an envelope (the saved ones have run out): searching on
// would enter, and so lose, the texture's blocks. When that block is the
// image-envelope block of a textured parameter it is loaded where it stands,
// and the answer says so.
bool loadEnvelopes(const LWVParmFuncs *vf, LWVParmID vparam, const LWLoadState *load) {
    // The host's load decides which slots hold envelopes now; the saved
    // ones are matched to them in slot order.
    LWEnvelopeID slots[3] = {nullptr, nullptr, nullptr};
    vf->getEnv(vparam, slots);
    const LWEnvelopeFuncs *ef = get(paramServices.envelopeFuncs);
    if (!ef)
        return false;
    bool more = true, imageEnvelopes = false;
    forEachSavedSlot(slots, [&](LWEnvelopeID env) {
        if (!more)
            return;
        const LWID id = load->findBlk(load->readData, kEnvelopeList);
        if (id == VENV) {
            ef->load(env, load);
        } else {
            more = false;
            if (id == IENV && (vf->getState(vparam) & LWVPSF_TEX)) {
                loadEnteredImageEnvelopes(vf->getTex(vparam), load);
                imageEnvelopes = true;
            }
        }
        load->endBlk(load->readData);
    });
    return imageEnvelopes;
}

} // namespace

void saveParam(TexturedParam *param, const LWSaveState *save) {
    acquireParamServices();
    const LWVParmFuncs *vf = get(paramServices.vparmFuncs);
    const LWEnvelopeFuncs *ef = get(paramServices.envelopeFuncs);
    save->beginBlk(save->writeData, &kVprmIdent, 0);
    save->writeI4(save->writeData, &kBlockVersion, 1);
    if (param && param->vparam && vf) {
        LWVParmID vparam = param->vparam;
        vf->save(vparam, save);
        LWEnvelopeID slots[3] = {nullptr, nullptr, nullptr};
        vf->getEnv(vparam, slots);
        if (ef)
            forEachSavedSlot(slots, [&](LWEnvelopeID env) { saveEnvelope(ef, env, save); });
        if (vf->getState(vparam) & LWVPSF_TEX) {
            LWTextureID texture = vf->getTex(vparam);
            saveImageEnvelopes(texture, save);
            saveImageRefs(texture, save);
        }
    }
    save->endBlk(save->writeData);
}

void loadParam(TexturedParam *param, const LWLoadState *load) {
    acquireParamServices();
    const LWVParmFuncs *vf = get(paramServices.vparmFuncs);
    if (load->findBlk(load->readData, kParamList) == VPRM && readVersion(load) && param &&
        param->vparam && vf) {
        LWVParmID vparam = param->vparam;
        vf->load(vparam, load);
        const bool imageEnvelopesLoaded = loadEnvelopes(vf, vparam, load);
        if (vf->getState(vparam) & LWVPSF_TEX) {
            LWTextureID texture = vf->getTex(vparam);
            if (!imageEnvelopesLoaded)
                loadImageEnvelopes(texture, load);
            loadImageRefs(texture, load);
        }
    }
    load->endBlk(load->readData);
}

void saveTexture(const TextureRecord *record, const LWSaveState *save) {
    acquireParamServices();
    const LWTextureFuncs *tf = get(paramServices.textureFuncs);
    LWTextureID texture = record ? record->texture : nullptr;
    save->beginBlk(save->writeData, &kPtexIdent, 0);
    save->writeI4(save->writeData, &kBlockVersion, 1);
    if (tf && texture)
        tf->save(texture, save);
    saveImageEnvelopes(texture, save);
    saveImageRefs(texture, save);
    save->endBlk(save->writeData);
}

void loadTexture(const TextureRecord *record, const LWLoadState *load) {
    acquireParamServices();
    const LWTextureFuncs *tf = get(paramServices.textureFuncs);
    LWTextureID texture = record ? record->texture : nullptr;
    if (load->findBlk(load->readData, kTextureList) == PTEX && readVersion(load) && tf && texture) {
        tf->load(texture, load);
        loadImageEnvelopes(texture, load);
        loadImageRefs(texture, load);
    }
    load->endBlk(load->readData);
}

} // namespace ondle
