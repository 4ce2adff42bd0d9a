// Envelopes and channel groups ("Animation Envelopes").
#include "host/services.h"
#include "hostsim/scene/param_world.h"
#include "hostsim/services/current_scene.h"
#include "hostsim/services/host_records.h"
#include "hostsim/services/service_guard.h"
#include "hostsim/services/service_tables.h"

namespace hostsim {

namespace {

Envelope *envelope(LWEnvelopeID id) {
    return currentRecord<Envelope>(id);
}

// Being noexcept, this would end the process if an exception got out, so the work that allocates
// runs inside guarded, here and in the functions below.
LWEnvelopeID envCreate(LWChanGroupID group, const char *name, int type) noexcept {
    return guarded(nullptr, [&]() -> LWEnvelopeID {
        ParamWorld *w = currentParamWorld();
        if (!w)
            return nullptr;
        // A group id that finds no record is passed on as null, and a null name as an empty one.
        return reinterpret_cast<LWEnvelopeID>(
            w->createEnvelope(w->find<ChannelGroup>(group), name ? name : "", type));
    });
}

void envDestroy(LWEnvelopeID id) noexcept {
    guarded([&] {
        // An id without a live record is ignored. Finding one means that there is a parameter
        // world, so its pointer needs no second test.
        if (Envelope *e = envelope(id))
            currentParamWorld()->destroyEnvelope(e);
    });
}

LWChanGroupID envCreateGroup(LWChanGroupID parent, const char *name) noexcept {
    return guarded(nullptr, [&]() -> LWChanGroupID {
        ParamWorld *w = currentParamWorld();
        if (!w)
            return nullptr;
        // An unknown parent is refused rather than quietly made top level.
        ChannelGroup *p = w->find<ChannelGroup>(parent);
        if (parent && !p)
            return nullptr;
        return reinterpret_cast<LWChanGroupID>(w->createGroup(p, name ? name : ""));
    });
}

void envDestroyGroup(LWChanGroupID group) noexcept {
    guarded([&] {
        ParamWorld *w = currentParamWorld();
        if (ChannelGroup *g = w ? w->find<ChannelGroup>(group) : nullptr)
            w->destroyGroup(g);
    });
}

LWError envCopy(LWEnvelopeID to, LWEnvelopeID from) noexcept {
    // An LWError is null on success and a message otherwise. Both ids are looked up before
    // anything changes, so a bad one on either side leaves the target's keys as they were.
    return guarded("Out of memory", [&]() -> LWError {
        Envelope *t = envelope(to), *f = envelope(from);
        if (!t || !f)
            return "Unknown envelope";
        t->copyKeysFrom(*f);
        return nullptr;
    });
}

LWError envLoad(LWEnvelopeID id, const LWLoadState *load) noexcept {
    return guarded("Out of memory", [&]() -> LWError {
        Envelope *e = envelope(id);
        if (!e || !load)
            return "Nothing to load";
        return loadEnvelopeRecord(*e, *load) ? nullptr : "Bad envelope record";
    });
}

LWError envSave(LWEnvelopeID id, const LWSaveState *save) noexcept {
    return guarded("Out of memory", [&]() -> LWError {
        Envelope *e = envelope(id);
        if (!e || !save)
            return "Nothing to save";
        saveEnvelopeRecord(*e, *save);
        return nullptr;
    });
}

double envEvaluate(LWEnvelopeID id, LWTime time) noexcept {
    const Envelope *e = envelope(id);
    return e ? e->evaluate(time) : 0.0;
}

LWEnvKeyframeID envCreateKey(LWEnvelopeID id, LWTime time, double value) noexcept {
    return guarded(nullptr, [&]() -> LWEnvKeyframeID {
        Envelope *e = envelope(id);
        return e ? reinterpret_cast<LWEnvKeyframeID>(e->addKey(time, value)) : nullptr;
    });
}

void envDestroyKey(LWEnvelopeID id, LWEnvKeyframeID key) noexcept {
    if (Envelope *e = envelope(id))
        e->removeKey(reinterpret_cast<EnvelopeKey *>(key));
}

// Walks the keys in stored order. With keys A, B and C, a null key gives A, B gives C and C gives
// null.
LWEnvKeyframeID envNextKey(LWEnvelopeID id, LWEnvKeyframeID key) noexcept {
    Envelope *e = envelope(id);
    if (!e || e->keys.empty())
        return nullptr;
    if (!key)
        return reinterpret_cast<LWEnvKeyframeID>(e->keys.front().get());
    // The loop stops before the last key, which has no successor, so the last key and an unknown
    // one both end in null.
    for (size_t i = 0; i + 1 < e->keys.size(); ++i)
        if (e->keys[i].get() == reinterpret_cast<EnvelopeKey *>(key))
            return reinterpret_cast<LWEnvKeyframeID>(e->keys[i + 1].get());
    return nullptr;
}

int envKeyGet(LWEnvelopeID id, LWEnvKeyframeID key, int tag, void *value) noexcept {
    Envelope *e = envelope(id);
    auto *k = reinterpret_cast<EnvelopeKey *>(key);
    // The key id is only a cast pointer, so the envelope has to confirm it with hasKey before k is
    // read.
    if (!e || !value || !e->hasKey(k))
        return 0;
    switch (tag) {
    case LWKEY_VALUE:
        *static_cast<double *>(value) = k->value;
        return 1;
    case LWKEY_TIME:
        *static_cast<double *>(value) = k->time;
        return 1;
    // Tags other than value and time are refused with 0, and the caller's value stays untouched.
    default:
        return 0;
    }
}

int envKeySet(LWEnvelopeID id, LWEnvKeyframeID key, int tag, void *value) noexcept {
    Envelope *e = envelope(id);
    auto *k = reinterpret_cast<EnvelopeKey *>(key);
    if (!e || !value || !e->hasKey(k))
        return 0;
    switch (tag) {
    case LWKEY_VALUE:
        k->value = *static_cast<double *>(value);
        return 1;
    case LWKEY_TIME:
        k->time = *static_cast<double *>(value);
        // envNextKey relies on the stored order, so a key that changes its time must be put back
        // in place: moving a key from 1 to 5 has to carry it past one at 3.
        e->sortKeys();
        return 1;
    default:
        return 0;
    }
}

// Matched to the fields of LWEnvelopeFuncs by position, so a new or moved entry must keep that
// struct's order.
const LWEnvelopeFuncs table = {
    envCreate,   envDestroy,   envCreateGroup, envDestroyGroup, envCopy,   envLoad,   envSave,
    envEvaluate, envCreateKey, envDestroyKey,  envNextKey,      envKeyGet, envKeySet,
};

} // namespace

void *envelopeFuncsTable() {
    return const_cast<LWEnvelopeFuncs *>(&table);
}

} // namespace hostsim
