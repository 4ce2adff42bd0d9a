// The surface functions ("Surface Functions 2") over the scene's surfaces.
//
// getFlt knows "SmoothingAngle" (radians; null when the surface has none),
// "BaseColor" (three doubles), "Diffuse", "Specularity" and "Glossiness".
// getInt knows "Smoothing" (1 when the surface is smoothed). There are no
// surface envelopes or textures here: getEnv and getTex give null.
#include <cstring>

#include "host/services.h"
#include "hostsim/scene/param_world.h"
#include "hostsim/services/current_scene.h"
#include "hostsim/services/service_guard.h"
#include "hostsim/services/service_tables.h"

namespace hostsim {

namespace {

Surface *surface(LWSurfaceID id) {
    Scene *scene = currentScene();
    if (!scene || !id)
        return nullptr;
    for (auto &s : scene->surfaces)
        if (s->id() == id)
            return s.get();
    return nullptr;
}

LWSurfaceID sfFirst() noexcept {
    Scene *scene = currentScene();
    return scene && !scene->surfaces.empty() ? scene->surfaces.front()->id() : nullptr;
}

LWSurfaceID sfNext(LWSurfaceID id) noexcept {
    Scene *scene = currentScene();
    if (!scene)
        return nullptr;
    for (size_t i = 0; i + 1 < scene->surfaces.size(); ++i)
        if (scene->surfaces[i]->id() == id)
            return scene->surfaces[i + 1]->id();
    return nullptr;
}

// The scene's surfaces that pass the test, as the null-ended list that the
// parameter world keeps under key; null without a scene.
template <class Test> LWSurfaceID *surfacesWhere(const std::string &key, Test test) {
    Scene *scene = currentScene();
    ParamWorld *w = currentParamWorld();
    if (!scene || !w)
        return nullptr;
    std::vector<LWSurfaceID> found;
    for (auto &s : scene->surfaces)
        if (test(*s))
            found.push_back(s->id());
    return w->surfaceList(key, std::move(found));
}

LWSurfaceID *sfByName(const char *name, const char *objName) noexcept {
    return guarded(nullptr, [&]() -> LWSurfaceID * {
        if (!name)
            return nullptr;
        return surfacesWhere(std::string("name:") + name + '\n' + (objName ? objName : "\1"),
                             [&](const Surface &s) {
                                 return s.name == name && (!objName || s.objectName == objName);
                             });
    });
}

LWSurfaceID *sfByObject(const char *objName) noexcept {
    return guarded(nullptr, [&]() -> LWSurfaceID * {
        if (!objName)
            return nullptr;
        return surfacesWhere(std::string("object:") + objName,
                             [&](const Surface &s) { return s.objectName == objName; });
    });
}

const char *sfName(LWSurfaceID id) noexcept {
    Surface *s = surface(id);
    return s ? s->name.c_str() : nullptr;
}

const char *sfSceneObject(LWSurfaceID id) noexcept {
    Surface *s = surface(id);
    return s ? s->objectName.c_str() : nullptr;
}

int sfGetInt(LWSurfaceID id, const char *channel) noexcept {
    Surface *s = surface(id);
    if (!s || !channel)
        return 0;
    if (std::strcmp(channel, "Smoothing") == 0)
        return s->smoothingAngle && *s->smoothingAngle > 0.0 ? 1 : 0;
    return 0;
}

double *sfGetFlt(LWSurfaceID id, const char *channel) noexcept {
    Surface *s = surface(id);
    if (!s || !channel)
        return nullptr;
    if (std::strcmp(channel, SURF_SMAN) == 0)
        return s->smoothingAngle ? &*s->smoothingAngle : nullptr;
    if (std::strcmp(channel, SURF_COLR) == 0)
        return s->color.data();
    if (std::strcmp(channel, "Diffuse") == 0)
        return &s->diffuse;
    if (std::strcmp(channel, "Specularity") == 0)
        return &s->specular;
    if (std::strcmp(channel, "Glossiness") == 0)
        return &s->glossiness;
    return nullptr;
}

LWEnvelopeID sfGetEnv(LWSurfaceID, const char *) noexcept {
    return nullptr;
}

LWTextureID sfGetTex(LWSurfaceID, const char *) noexcept {
    return nullptr;
}

LWChanGroupID sfChanGrp(LWSurfaceID id) noexcept {
    return guarded(nullptr, [&]() -> LWChanGroupID {
        Surface *s = surface(id);
        ParamWorld *w = currentParamWorld();
        if (!s || !w)
            return nullptr;
        // Made on first request; one that was destroyed meanwhile is made again.
        if (!s->channelGroup || !w->find<ChannelGroup>(s->channelGroup))
            s->channelGroup = reinterpret_cast<LWChanGroupID>(w->createGroup(nullptr, s->name));
        return s->channelGroup;
    });
}

const LWSurfaceFuncs table = {
    sfFirst,  sfNext,   sfByName, sfByObject, sfName,    sfSceneObject,
    sfGetInt, sfGetFlt, sfGetEnv, sfGetTex,   sfChanGrp,
};

} // namespace

void *surfaceFuncsTable() {
    return const_cast<LWSurfaceFuncs *>(&table);
}

} // namespace hostsim
