/*
 * Presents the module to the host: a list of two servers, startup and shutdown, and the activation
 * that fills in the shader's callback table. handlerActivate first checks the version, then
 * installs the callbacks, and last stores the host's service function and three services, which
 * evaluation reads later from shared atomics. Each successful activation overwrites those, so the
 * latest one counts.
 */
#include "plugin/module.h"

#include <cstdint>

#include "host/handler.h"
#include "paramlib/host_services.h"
#include "plugin/shader_callbacks.h"

namespace ondle {

// The table below spells this name out again, so a change has to be made in all three places.
const char *const kServerName = "Ondle_NormalMap";
const char *const kDescription = "Ondle's Normal-Map Shader version 0.28";

ServerRecord serverDefs[3] = {
    {LWSHADER_HCLASS, "Ondle_NormalMap", handlerActivate, nullptr},
    {LWSHADER_ICLASS, "Ondle_NormalMap", interfaceActivate, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

void *moduleStartup() noexcept {
    // Any non-null token tells the host that startup worked.
    return reinterpret_cast<void *>(static_cast<std::uintptr_t>(4));
}

// Nothing to undo: startup allocates nothing, and its token is a plain number, not memory.
void moduleShutdown(void *) noexcept {}

int handlerActivate(int version, GlobalFunc *global, void *local, void *) noexcept {
    if (version != LWSHADER_VERSION)
        return AFUNC_BADVERSION; // the only failure reported; the record stays untouched

    // The cast relies on the version check above, since the record's layout goes with the version.
    auto *handler = static_cast<LWShaderHandler *>(local);
    LWInstanceFuncs *inst = handler->inst;
    inst->create = shaderCreate;
    inst->destroy = shaderDestroy;
    inst->copy = shaderCopy;
    inst->load = shaderLoad;
    inst->save = shaderSave;
    inst->descln = shaderDescln;
    if (handler->item) { // the host may offer no item callbacks
        handler->item->useItems = shaderUseItems;
        handler->item->changeID = shaderChangeID;
    }
    handler->rend->init = shaderInit;
    handler->rend->cleanup = shaderCleanup;
    handler->rend->newTime = shaderNewTime;
    handler->evaluate = shaderEvaluate;
    handler->flags = shaderFlags;

    hostGlobal.store(global, std::memory_order_relaxed);
    // Transient use: nothing is released later. Results are tested where used.
    activationServices.itemInfo.store(
        static_cast<const LWItemInfo *>(global(LWITEMINFO_GLOBAL, GFUSE_TRANSIENT)),
        std::memory_order_relaxed);
    activationServices.objectInfo.store(
        static_cast<const LWObjectInfo *>(global(LWOBJECTINFO_GLOBAL, GFUSE_TRANSIENT)),
        std::memory_order_relaxed);
    activationServices.surfaceFuncs.store(
        static_cast<const LWSurfaceFuncs *>(global(LWSURFACEFUNCS_GLOBAL, GFUSE_TRANSIENT)),
        std::memory_order_relaxed);
    return AFUNC_OK;
}

} // namespace ondle
