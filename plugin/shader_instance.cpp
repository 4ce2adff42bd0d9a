// The instance callbacks: creation with the defaults, destruction, copying,
// the description and the render notifications.
#include "plugin/shader_instance.h"

#include <cstdio>
#include <mutex>
#include <new>

#include "host/shader_access.h"
#include "mesh/adjacency.h"
#include "paramlib/host_services.h"
#include "plugin/module.h"
#include "plugin/module_state.h"
#include "plugin/shader_callbacks.h"

namespace ondle {

const char *const kNormalMapChannel = "normal_map";

namespace {

NormalMapShader *shaderOf(LWInstance inst) {
    return static_cast<NormalMapShader *>(inst);
}

LWVParmID vparamOf(const NormalMapShader &shader) {
    return shader.normalMap ? shader.normalMap->vparam : nullptr;
}

// Drops every object's adjacency cache: a new or finished render must not
// shade with meshes that may have changed since the caches were built.
void releaseCachesLocked() noexcept {
    static_assert(noexcept(ShadeLock.lock()), "a lock that can fail needs a way out here");
    std::lock_guard<ShadeMutex> lock(ShadeLock);
    releaseAdjacencyCaches();
}

} // namespace

LWInstance shaderCreate(void *, void *context, LWError *) noexcept {
    try {
        auto shader = std::make_unique<NormalMapShader>();
        shader->surface = static_cast<LWSurfaceID>(context);
        LWChanGroupID group = createPluginChannelGroup(kServerName, shader->surface);
        shader->normalMap = std::make_unique<TexturedParam>(
            kNormalMapChannel, LWVP_PERCENT, LWVPDT_COLOR, group, kServerName, shader->surface);
        // Without a host parameter there is nothing to edit, evaluate or save:
        // refuse the instance rather than hand out one that half works.
        const LWVParmFuncs *vp = get(paramServices.vparmFuncs);
        if (!shader->normalMap->vparam || !vp)
            return nullptr;
        double full[3] = {1.0, 1.0, 1.0}; // 100 %
        vp->setVal(shader->normalMap->vparam, full);
        shader->mode = kModeNormalMap;
        return shader.release();
    } catch (...) {
        return nullptr; // the record and whatever was made of it are freed
    }
}

void shaderDestroy(LWInstance inst) noexcept {
    // The TexturedParam's destructor destroys the host parameter; the channel
    // group stays with the host.
    delete shaderOf(inst);
}

LWError shaderCopy(LWInstance to, LWInstance from) noexcept {
    NormalMapShader *dst = shaderOf(to);
    const NormalMapShader *src = shaderOf(from);
    if (!dst || !src || dst == src)
        return nullptr;
    const LWVParmFuncs *vp = get(paramServices.vparmFuncs);
    const LWVParmID dstParam = vparamOf(*dst);
    const LWVParmID srcParam = vparamOf(*src);
    if (vp && vp->copy && dstParam && srcParam)
        vp->copy(dstParam, srcParam); // value, envelope and texture are the host's to copy
    // The destination keeps its own parameter and surface.
    dst->mode = src->mode;
    static_assert(sizeof dst->description == sizeof src->description, "same buffers");
    for (std::size_t i = 0; i < sizeof dst->description; ++i)
        dst->description[i] = src->description[i];
    return nullptr;
}

const char *shaderDescln(LWInstance inst) noexcept {
    NormalMapShader *shader = shaderOf(inst);
    if (!shader)
        return kDescription;
    std::snprintf(shader->description, sizeof shader->description, "%s", kDescription);
    return shader->description;
}

const LWItemID *shaderUseItems(LWInstance) noexcept {
    return nullptr;
}

void shaderChangeID(LWInstance, const LWItemID *) noexcept {}

LWError shaderInit(LWInstance, int) noexcept {
    releaseCachesLocked();
    return nullptr;
}

void shaderCleanup(LWInstance inst) noexcept {
    try {
        if (NormalMapShader *shader = shaderOf(inst))
            if (shader->normalMap)
                shader->normalMap->forwardCleanup();
    } catch (...) {
    }
    releaseCachesLocked();
}

LWError shaderNewTime(LWInstance inst, LWFrame frame, LWTime time) noexcept {
    // One time for the whole module: every instance reads its percentage at it.
    renderTime.store(time, std::memory_order_relaxed);
    try {
        if (NormalMapShader *shader = shaderOf(inst))
            if (shader->normalMap)
                shader->normalMap->forwardNewTime(time, frame);
    } catch (...) {
    }
    return nullptr;
}

unsigned int shaderFlags(LWInstance) noexcept {
    return LWSHF_NORMAL | LWSHF_COLOR | LWSHF_RAYTRACE;
}

} // namespace ondle
