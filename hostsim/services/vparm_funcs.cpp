// The variant parameters ("LWVParmFuncs 2") over the scene's parameter records.
#include <cstring>
#include <new>

#include "host/services.h"
#include "hostsim/scene/param_world.h"
#include "hostsim/services/current_scene.h"
#include "hostsim/services/host_records.h"
#include "hostsim/services/service_guard.h"
#include "hostsim/services/service_tables.h"

namespace hostsim {

namespace {

// Resolves the handle against the current scene on every call. Callers test the result for null
// before they touch the record or the world.
VParam *param(LWVParmID id) {
    return currentRecord<VParam>(id);
}

LWVParmID vpCreate(int paramType, int textureType) noexcept {
    return guarded(nullptr, [&]() -> LWVParmID {
        ParamWorld *w = currentParamWorld();
        // The handle is the record's own address; with no current world the plug-in gets null.
        return w ? reinterpret_cast<LWVParmID>(w->createVParam(paramType, textureType)) : nullptr;
    });
}

void vpDestroy(LWVParmID id) noexcept {
    guarded([&] {
        if (VParam *p = param(id))
            currentParamWorld()->destroyVParam(p);
    });
}

int vpSetup(LWVParmID id, const char *channelName, LWChanGroupID group, LWTxtrContextID gc,
            LWVP_EventFunc *eventFunc, const char *pluginName, void *userData) noexcept {
    return guarded(0, [&]() -> int {
        VParam *p = param(id);
        if (!p)
            return 0;
        ParamWorld *w = currentParamWorld();
        // A null name is stored as an empty one. Setup leaves the value, state and envelopes as
        // they were.
        p->channelName = channelName ? channelName : "";
        p->group = w->find<ChannelGroup>(group);
        p->context = w->find<TextureContext>(gc);
        p->eventFunc = eventFunc;
        p->pluginName = pluginName ? pluginName : "";
        p->userData = userData;
        // A texture attached before setup takes on the new context, but it gets the parameter's
        // group only if it has none yet, so an earlier group survives.
        if (p->texture) {
            p->texture->context = p->context;
            if (!p->texture->envGroup)
                w->setTextureEnvGroup(*p->texture, p->group);
        }
        return 1;
    });
}

LWError vpCopy(LWVParmID to, LWVParmID from) noexcept {
    return guarded("Out of memory", [&]() -> LWError {
        // Both handles are resolved before anything is copied, so one unknown handle leaves the
        // target unchanged. A null return means success.
        VParam *t = param(to), *f = param(from);
        if (!t || !f)
            return "Unknown parameter";
        currentParamWorld()->copyVParam(*t, *f);
        return nullptr;
    });
}

LWError vpLoad(LWVParmID id, const LWLoadState *load) noexcept {
    return guarded("Out of memory", [&]() -> LWError {
        VParam *p = param(id);
        if (!p || !load)
            return "Nothing to load";
        return loadVParamRecord(*currentParamWorld(), *p, *load) ? nullptr : "Bad parameter record";
    });
}

LWError vpSave(LWVParmID id, const LWSaveState *save) noexcept {
    return guarded("Out of memory", [&]() -> LWError {
        VParam *p = param(id);
        if (!p || !save)
            return "Nothing to save";
        saveVParamRecord(*p, *save);
        return nullptr;
    });
}

double vpGetVal(LWVParmID id, LWTime time, LWMicropol *mp, double *result) noexcept {
    return guarded(0.0, [&]() -> double {
        VParam *p = param(id);
        if (!p)
            return 0.0;
        // Works on a copy, so evaluation never alters the stored value. All three components are
        // filled whatever the dimension, because the steps below index all three.
        double v[3] = {p->value[0], p->value[1], p->value[2]};
        const int state = p->effectiveState();
        if (state & LWVPSF_ENV)
            for (int i = 0; i < 3; ++i)
                if (p->envelopes[i])
                    v[i] = p->envelopes[i]->evaluate(time);
        // At a spot the texture is laid over the (animated) value.
        if (mp && (state & LWVPSF_TEX))
            evaluateTexture(*p->texture, mp, v, v, currentScene());
        // Writes just dimension() components, so the caller's array needs no more room than that.
        // A null result still gets the first component as the return value.
        if (result)
            for (int i = 0; i < p->dimension(); ++i)
                result[i] = v[i];
        return v[0];
    });
}

// Returns how many components were read from value, or 0 if nothing was set. Envelopes stay
// attached, and while LWVPSF_ENV is in effect vpGetVal replaces their components.
int vpSetVal(LWVParmID id, double *value) noexcept {
    VParam *p = param(id);
    if (!p || !value)
        return 0;
    for (int i = 0; i < p->dimension(); ++i)
        p->value[i] = value[i];
    return p->dimension();
}

int vpGetState(LWVParmID id) noexcept {
    VParam *p = param(id);
    return p ? p->effectiveState() : 0;
}

void vpSetState(LWVParmID id, int state) noexcept {
    // Bits other than these two are dropped. Setting a bit attaches nothing; it only changes the
    // stored flags.
    if (VParam *p = param(id))
        p->state = state & (LWVPSF_ENV | LWVPSF_TEX);
}

void vpGetEnv(LWVParmID id, LWEnvelopeID envelopes[3]) noexcept {
    if (!envelopes)
        return;
    // An unknown parameter still fills all three slots, with null, so the caller doesn't read
    // stale handles.
    VParam *p = param(id);
    for (int i = 0; i < 3; ++i)
        envelopes[i] = p ? reinterpret_cast<LWEnvelopeID>(p->envelopes[i]) : nullptr;
}

void vpSetEnv(LWVParmID id, LWEnvelopeID envelopes[3]) noexcept {
    VParam *p = param(id);
    if (!p || !envelopes)
        return;
    ParamWorld *w = currentParamWorld();
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        Envelope *e = w->find<Envelope>(envelopes[i]);
        // Must compare before the slot is overwritten. Ownership ends only when the envelope
        // changes; handing back what vpGetEnv returned keeps it.
        if (e != p->envelopes[i])
            p->ownsEnvelope[i] = false;
        p->envelopes[i] = e;
        any = any || e;
    }
    // The envelope flag follows the slots: one non-null envelope sets it, three nulls clear it,
    // and the texture flag is kept.
    p->state = any ? (p->state | LWVPSF_ENV) : (p->state & ~LWVPSF_ENV);
}

LWTextureID vpGetTex(LWVParmID id) noexcept {
    VParam *p = param(id);
    return p ? reinterpret_cast<LWTextureID>(p->texture) : nullptr;
}

void vpSetTex(LWVParmID id, LWTextureID texture) noexcept {
    guarded([&] {
        VParam *p = param(id);
        if (!p)
            return;
        ParamWorld *w = currentParamWorld();
        Texture *t = w->find<Texture>(texture);
        // Without this return, setting the same texture again could destroy it below while the
        // parameter still points to it.
        if (t == p->texture)
            return;
        Texture *old = p->texture;
        p->texture = t;
        // Only the owning parameter lets go of the old texture, and only one marked ownedByParam
        // is destroyed. The new pointer is already stored, so the parameter no longer refers to
        // the old texture by then.
        if (old && old->owner == p) {
            old->owner = nullptr;
            if (old->ownedByParam)
                w->destroyTexture(old);
        }
        // The latest parameter to receive a texture becomes its owner; an earlier holder then
        // fails the owner test above and leaves it alone.
        if (t)
            t->owner = p;
        p->state = t ? (p->state | LWVPSF_TEX) : (p->state & ~LWVPSF_TEX);
    });
}

void vpInitMP(LWMicropol *mp) noexcept {
    if (!mp)
        return;
    std::memset(static_cast<void *>(mp), 0, sizeof *mp);
    mp->oScl[0] = mp->oScl[1] = mp->oScl[2] = 1.0;
    // Indices 0, 4 and 8 are the diagonal of a 3x3 matrix, so both transforms become the identity
    // over the zeroed record.
    for (int i = 0; i < 3; ++i)
        mp->oXfrm[4 * i] = mp->wXfrm[4 * i] = 1.0;
    mp->txVal = kInitialTxVal;
}

// Entries are matched by position, so their order must follow the members of LWVParmFuncs.
const LWVParmFuncs table = {
    vpCreate,   vpDestroy,  vpSetup,  vpCopy,   vpLoad,   vpSave,   vpGetVal, vpSetVal,
    vpGetState, vpSetState, vpGetEnv, vpSetEnv, vpGetTex, vpSetTex, vpInitMP,
};

} // namespace

// The cast only fits the untyped return; the table is a const object and must not be written
// through this pointer.
void *vparmFuncsTable() {
    return const_cast<LWVParmFuncs *>(&table);
}

} // namespace hostsim
